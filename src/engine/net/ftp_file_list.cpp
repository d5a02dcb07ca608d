/*
 * Keeps names and entries in step, so one index serves both.
 */
#include "engine/net/ftp_file_list.h"

void TFtpInfoList::Add(const QString& name, std::unique_ptr<TFtpFileInfo> info) {
  names_ << name;
  infos_.push_back(std::move(info));
}

void TFtpInfoList::Clear() {
  names_.clear();
  infos_.clear();
}
