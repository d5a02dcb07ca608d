// A process of its own that puts a file in place as a restore puts a gathered
// one, then ends through its exit handlers:
//   vk_settle_probe FOLDER settled   a temporary file beside FOLDER/t, renamed to t
//   vk_settle_probe FOLDER left      the temporary file left behind
// A forked child of a test program would run the exit handlers of whatever
// earlier tests of that program started; this one runs only its own.
#include <cstdio>
#include <cstring>

#include <QFile>
#include <QFileInfo>
#include <QString>

#include "platform/name_codec.h"
#include "platform/temp_names.h"

int main(int argc, char** argv) {
  if (argc != 3 || (std::strcmp(argv[2], "settled") != 0 && std::strcmp(argv[2], "left") != 0)) {
    std::fprintf(stderr, "usage: vk_settle_probe FOLDER settled|left\n");
    return 2;
  }
  const QString target = DecodeFileName(argv[1]) + QStringLiteral("/t");
  const QString temp = TempNameBeside(target);
  QFile file(temp);
  if (!file.open(QIODevice::WriteOnly) || file.write("data") != 4) return 3;
  file.close();
  if (std::strcmp(argv[2], "settled") == 0 &&
      std::rename(EncodeFileName(temp).constData(), EncodeFileName(target).constData()) != 0)
    return 4;
  return 0;
}
