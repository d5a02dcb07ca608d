#pragma once
// Byte-preserving conversion between file names (bytes) and QString.
// Valid UTF-8 decodes normally; every byte of an invalid sequence becomes the
// lone surrogate U+DC80+byte, and encoding turns such a surrogate back into
// its byte, so any name round-trips exactly. Thread-safe, no state.
#include <QByteArray>
#include <QString>

QString DecodeFileName(const QByteArray& bytes);
QString DecodeFileName(const char* bytes);
QByteArray EncodeFileName(const QString& name);

// A name for logs and messages: lone surrogates of undecodable bytes are shown as \xHH.
QString DisplayFileName(const QString& name);

// UTF-8 for text stored in our files: a lone surrogate U+DC80+b is written as
// its three-byte form, every other character as usual. Decoding reverses it.
QByteArray EncodeStoredName(const QString& name);
QString DecodeStoredName(const QByteArray& utf8);
