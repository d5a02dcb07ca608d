#include "foundation/translation.h"

#include <libintl.h>

#include <QCoreApplication>
#include <QHash>
#include <QLibraryInfo>
#include <QPointer>
#include <QSet>
#include <QTranslator>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "foundation/path_utils.h"
#include "foundation/program_identity.h"
#include "foundation/source_text.h"
#include "platform/name_codec.h"

// glibc's catalogue generation counter: raising it drops cached translations
// after the language changed.
extern "C" int _nl_msg_cat_cntr;

namespace {

QString& LocaleDir() {
  static QString dir;
  return dir;
}

// Texts are also looked up on worker threads (their error messages).
std::mutex& DomainsMutex() {
  static std::mutex mutex;
  return mutex;
}

QSet<QString>& BoundDomains() {  // guarded by DomainsMutex()
  static QSet<QString> domains;
  return domains;
}

// Each translation looked up, with its message id: a window translated
// again finds the source of the texts its code set.
std::mutex& SourcesMutex() {
  static std::mutex mutex;
  return mutex;
}

QHash<QString, QString>& Sources() {  // guarded by SourcesMutex(); key: domain, '\x04', translation
  static QHash<QString, QString> sources;
  return sources;
}

QString SourceKey(const QString& domain, const QString& text) { return domain + u'\x04' + text; }

QString& LanguageCode() {
  static QString code;
  return code;
}

// Qt's own texts (standard buttons, the file dialog) in the language Code,
// from the catalogue Qt ships; English when there is none.
void UseQtCatalogue(const QString& code) {
  if (!QCoreApplication::instance()) return;
  static QPointer<QTranslator> translator;
  if (translator) {
    QCoreApplication::removeTranslator(translator);
  } else {
    translator = new QTranslator(QCoreApplication::instance());
  }
  const QString dir = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
  const bool loaded = code.isEmpty() ? translator->load(QLocale(), QStringLiteral("qtbase"), QStringLiteral("_"), dir)
                                     : translator->load(QStringLiteral("qtbase_") + code, dir);
  if (loaded) QCoreApplication::installTranslator(translator);
}

void Bind(const QString& domain) {
  const QByteArray name = domain.toUtf8();
  bindtextdomain(name.constData(), EncodeFileName(GetLocaleDir()).constData());
  bind_textdomain_codeset(name.constData(), "UTF-8");
}

}  // namespace

QString GetLocaleDir() {
  return LocaleDir().isEmpty() ? ProgramDir + QStringLiteral("locale/") : LocaleDir();
}

void SetLocaleDir(const QString& dir) {
  LocaleDir() = IncludeTrailingPathDelimiter(dir);
  const std::lock_guard<std::mutex> lock(DomainsMutex());
  for (const QString& domain : BoundDomains()) Bind(domain);
  ++_nl_msg_cat_cntr;
}

void BindTextDomain(const QString& domain) {
  const std::lock_guard<std::mutex> lock(DomainsMutex());
  if (domain.isEmpty() || BoundDomains().contains(domain)) return;
  BoundDomains().insert(domain);
  Bind(domain);
}

QString DGetText(const QString& domain, const QString& msgId) {
  // The empty message id would give the catalogue's header.
  if (msgId.isEmpty()) return msgId;
  BindTextDomain(domain);
  const QByteArray id = msgId.toUtf8();
  const char* text = dgettext(domain.toUtf8().constData(), id.constData());
  if (text == id.constData()) return msgId;
  QString translated = QString::fromUtf8(text);
  const std::lock_guard<std::mutex> lock(SourcesMutex());
  Sources().insert(SourceKey(domain, translated), msgId);
  return translated;
}

QString SourceText(const QString& domain, const QString& text) {
  const std::lock_guard<std::mutex> lock(SourcesMutex());
  return Sources().value(SourceKey(domain, text), text);
}

QString GetText(const QString& msgId) { return DGetText(QString::fromLatin1(kDefaultTextDomain), msgId); }

QString Tr(const char* msgId) { return GetText(QString::fromUtf8(msgId)); }

void UseLanguage(const QString& code) {
  LanguageCode() = code;
  if (code.isEmpty()) {
    unsetenv("LANGUAGE");
  } else {
    // gettext ignores LANGUAGE while the messages locale is "C".
    const char* current = setlocale(LC_MESSAGES, nullptr);
    if (!current || std::strcmp(current, "C") == 0 || std::strcmp(current, "POSIX") == 0)
      setlocale(LC_MESSAGES, "C.UTF-8");
    setenv("LANGUAGE", code.toUtf8().constData(), 1);
  }
  ++_nl_msg_cat_cntr;
  UseQtCatalogue(code);
}

QString GetCurrentLanguage() { return LanguageCode(); }

QLocale NumberLocale() {
  const QLocale environment;
  const QString code = LanguageCode();
  if (code.isEmpty()) return environment;
  // The language's locale is looked up once for each language and environment:
  // a run shows sizes and counts for every file.
  thread_local QString lastCode;
  thread_local QLocale lastEnvironment;
  thread_local QLocale lastResult;
  if (code != lastCode || environment != lastEnvironment || lastCode.isEmpty()) {
    const QLocale chosen(code);
    lastResult = chosen.language() == environment.language() ? environment : chosen;
    lastCode = code;
    lastEnvironment = environment;
  }
  return lastResult;
}
