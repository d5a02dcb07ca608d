// The rules of compression and encryption, of synchronisation against source
// deletion, and of "Apply changes" on each option page, on plain task records.
#include "editor/processing_rules.h"

#include <gtest/gtest.h>

#include <functional>

#include "editor/method_rules.h"
#include "foundation/thread_priority.h"

namespace {

// A task with the given layout and destination kind; the other fields keep the defaults of
// TTaskSettings.
TTaskSettings Task(int layout, bool ftp = false) {
  TTaskSettings t;
  t.Dest.DestMode = layout;
  t.Dest.BuFtp = ftp;
  return t;
}

// UpdateProcessingControls does two jobs at once: it returns the states of the controls and
// corrects the task it is given. The "After" columns therefore check t, the others the returned c.
// In "zip, encrypted" the task comes in with Compress off and leaves with it on, while the control
// is disabled so that the forced value cannot be unticked.
TEST(ProcessingControls, CompressionAndEncryptionStatesByLayout) {
  struct Row {
    const char* name;
    int layout;
    bool compress, asZip, encrypt;
    bool compressEnabled, compressAfter, asZipAfter, asZipVisible, noCompVisible, encNames;
  } rows[] = {
      {"files, gzip", dmDriveFolders, true, false, false, true, true, false, true, true, false},
      {"files, as zip", dmFullPath, true, true, false, true, true, true, true, true, false},
      {"files, as zip, encrypted", dmRootFolders, true, true, true, false, true, true, true, false, false},
      {"files, uncompressed, encrypted", dmOneFolder, false, false, true, true, false, false, false, false, false},
      {"zip, plain", dmOneZip, false, false, false, true, false, false, false, false, false},
      {"zip, encrypted: forced on", dmOneZip, false, false, true, false, true, false, false, false, true},
      {"zip per folder, as zip dropped", dmZipPerDir, true, true, false, true, true, false, false, true, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    TTaskSettings t = Task(r.layout);
    t.Processing.Compress = r.compress;
    t.Processing.ZipCompress = r.asZip;
    t.Processing.Encrypt = r.encrypt;
    // Set for each row, so the last checks show it being cleared wherever the control is disabled.
    // Only the row with one encrypted zip keeps it.
    t.Processing.EncNames = true;
    const TProcessingControls c = UpdateProcessingControls(t);
    EXPECT_EQ(c.CompressEnabled, r.compressEnabled);
    EXPECT_EQ(t.Processing.Compress, r.compressAfter);
    EXPECT_EQ(t.Processing.ZipCompress, r.asZipAfter);
    EXPECT_EQ(c.ZipCompressVisible, r.asZipVisible);
    EXPECT_EQ(c.NoCompVisible, r.noCompVisible);
    EXPECT_EQ(c.EncNamesEnabled, r.encNames);
    EXPECT_EQ(t.Processing.EncNames, r.encNames);
    EXPECT_EQ(c.KeyLengthVisible, r.encrypt);
  }
}

// SetCompression ticks ZipCompress along with compression and takes it away again. The general
// update of the controls must not repeat that tick, or a choice of per-file gzip would be lost at
// the next refresh.
TEST(ProcessingControls, CompressTicksAsZipAndTheRulesJoinTheTaskControls) {
  TTaskSettings t = Task(dmDriveFolders);
  SetCompression(t, true);
  EXPECT_TRUE(t.Processing.ZipCompress);
  t.Processing.ZipCompress = false;  // unticked afterwards: per-file gzip
  // The control stays on show while its value stays false: being offered and being ticked are
  // separate.
  EXPECT_TRUE(UpdateTaskControls(t, 1, TDestFacts()).ZipCompressVisible);
  EXPECT_FALSE(t.Processing.ZipCompress);
  SetCompression(t, false);
  EXPECT_FALSE(t.Processing.ZipCompress);

  // A zip layout with encryption: the task controls check "Compress files".
  TTaskSettings z = Task(dmZipPerRoot);
  z.Processing.Encrypt = true;
  // The task controls carry the compression states under Processing, and the call changes z just
  // as UpdateProcessingControls changes its argument.
  const TTaskControls c = UpdateTaskControls(z, 1, TDestFacts());
  EXPECT_FALSE(c.Processing.CompressEnabled);
  EXPECT_TRUE(z.Processing.Compress);
}

// Covers what goes when encryption is switched off, and what encryption does to the comparison
// mode of an FTP task.
TEST(ProcessingControls, EncryptionOffDropsTheFixedPasswordAndFtpFallsBackFromSizes) {
  TTaskSettings t = Task(dmDriveFolders);
  t.Processing.Encrypt = true;
  t.Processing.FixPwd = true;
  t.Processing.CryptPwd = "secret-password";
  TProcessingControls c = UpdateProcessingControls(t);
  // With encryption and a fixed password both on, the two password controls are open. The same
  // expression is checked for the opposite after encryption goes off.
  EXPECT_TRUE(c.FixPwdEnabled && c.CryptPwdEnabled);
  SetEncryption(t, false);
  c = UpdateProcessingControls(t);
  EXPECT_FALSE(t.Processing.FixPwd);
  EXPECT_TRUE(t.Processing.CryptPwd.isEmpty());
  EXPECT_FALSE(c.FixPwdEnabled || c.CryptPwdEnabled);

  // All six pairs of destination and mode. On FTP, modes 2 and 3 fall back to 0 once encryption is
  // on, while 1 stays; a local task keeps each of the three.
  for (const bool ftp : {false, true}) {
    for (const int mode : {1, 2, 3}) {
      TTaskSettings f = Task(dmDriveFolders, ftp);
      f.Processing.Compress = true;
      f.Scanning.CompareMode = mode;
      SetEncryption(f, true);
      EXPECT_EQ(f.Scanning.CompareMode, ftp && mode > 1 ? 0 : mode) << ftp << " " << mode;
    }
  }
  TTaskSettings s = Task(dmDriveFolders, true);
  EXPECT_TRUE(SizeCompareOffered(s));
  // Written to the field directly, without SetEncryption: the offer is worked out from the task as
  // it stands at the call.
  s.Processing.Encrypt = true;
  EXPECT_FALSE(SizeCompareOffered(s));
}

// EncChg follows the difference from LastCrypt, here 0. Switching encryption on raises it and
// switching it off again clears it, so it is not a count of clicks.
TEST(ProcessingControls, ChangedEncryptionCountsOnlyForPerFileZip) {
  TTaskSettings t = Task(dmDriveFolders);
  t.Info.LastCrypt = 0;
  t.Processing.Compress = t.Processing.ZipCompress = true;
  SetEncryption(t, true);
  EXPECT_TRUE(t.Info.EncChg);
  SetEncryption(t, false);
  EXPECT_FALSE(t.Info.EncChg);
  // With ZipCompress off, the same switch that raised EncChg above leaves it false.
  t.Processing.ZipCompress = false;
  SetEncryption(t, true);
  EXPECT_FALSE(t.Info.EncChg);
}

// For ekAuto the length of the password decides: 15 characters give mode 1, 16 give mode 3. The
// fixed settings ignore the length, so 40 characters under ek128 still give 1 and "short" under
// ek256 still gives 3.
TEST(ProcessingControls, KeyModeAndTypesNotCompressed) {
  EXPECT_EQ(GetKeyMode(ekAuto, QString(15, 'x')), 1);
  EXPECT_EQ(GetKeyMode(ekAuto, QString(16, 'x')), 3);
  EXPECT_EQ(GetKeyMode(ek128, QString(40, 'x')), 1);
  EXPECT_EQ(GetKeyMode(ek256, "short"), 3);
  // Five entries become four: " 7z " is trimmed, the empty one turns into "<ohne>", "jpg" merges
  // with "JPG" because case does not count, and the result is sorted.
  EXPECT_EQ(NoCompressTypes({"zip", "", "JPG", "jpg", " 7z "}), QStringList({"7z", "<ohne>", "JPG", "zip"}));
  EXPECT_TRUE(NoCompressTypes({}).isEmpty());
}

// Switching source deletion on also switches on Verify, sets the synchronisation mode to syOff and
// clears both of its options, all in the one call.
TEST(SyncControls, SourceDeletionAndSynchronisationExcludeEachOther) {
  TTaskSettings t = Task(dmDriveFolders);
  t.Sync.SyncMode = syAll;
  t.Sync.SyncFiles = t.Sync.UseRecycler = true;
  EnableSourceDelete(t);
  EXPECT_TRUE(t.Processing.DeleteSource && t.Processing.Verify);
  EXPECT_EQ(t.Sync.SyncMode, syOff);
  EXPECT_FALSE(t.Sync.SyncFiles || t.Sync.UseRecycler);
  SetSyncMode(t, syDeleteOther);
  EXPECT_EQ(t.Sync.SyncMode, syDeleteOther);
}

// Mode 0 gives false even with both flags set, and mode 1 gives true even with both clear. Under
// mode 2 the flags count: clearing the last one turns the answer from true to false.
TEST(SyncControls, IgnoredSummerTimeHandedToTheComparison) {
  EXPECT_FALSE(CompareIgnoreDst(0, true, true));
  EXPECT_TRUE(CompareIgnoreDst(1, false, false));
  EXPECT_TRUE(CompareIgnoreDst(2, true, true));
  EXPECT_FALSE(CompareIgnoreDst(2, true, false));
  EXPECT_FALSE(CompareIgnoreDst(3, false, true));
}

// "Apply changes" on one page: the values loaded from Before, changed by
// Edit, applied; the page's result.
TApplyResult Apply(TTaskSettings& t, int page, const std::function<void(TOptionValues&)>& edit,
                   const std::function<bool(QString&)>& ask = {}) {
  // Loading first matters: values that edit leaves alone hold what the task already had, so
  // applying the page writes them back unchanged.
  TOptionValues v = LoadOptionValues(t);
  edit(v);
  // The fixed folder is the base for log names; a name below it is stored relative to it. The rows
  // of the table pass no ask, as none of their pages has a question to put.
  return ApplyOptionPage(t, page, v, "/var/log/vk", ask);
}

// One row or more for each page. before prepares the task, edit plays the user, and check looks at
// the stored fields. Many rows start with bits or names that the page must leave alone, so they
// test what survives as well as what is written.
TEST(OptionPages, ApplyStoresEachPageIntoTheTask) {
  struct Row {
    const char* name;
    int page;
    std::function<void(TTaskSettings&)> before;
    std::function<void(TOptionValues&)> edit;
    std::function<void(const TTaskSettings&)> check;
  } rows[] = {
      {"description as comma text", opDescription, [](TTaskSettings&) {},
       [](TOptionValues& v) { v.Description = {"first line", "second"}; },
       [](const TTaskSettings& t) { EXPECT_EQ(t.Info.TaskNote, "\"first line\",second"); }},
      {"log file named, delete previous", opLogFile, [](TTaskSettings& t) { t.Log.TaskProtMode = 1; },
       [](TOptionValues& v) {
         v.TaskLog = true;
         // Stored as "sub/daily.log": the base folder is cut off and the missing extension is
         // added.
         v.LogName = "/var/log/vk/sub/daily";
         v.DeleteLog = true;
       },
       [](const TTaskSettings& t) {
         EXPECT_EQ(t.Log.TaskLogName, "sub/daily.log");
         // DeleteLog adds 0x100 to the 1 that was already there.
         EXPECT_EQ(t.Log.TaskProtMode, 0x101);
       }},
      {"log file unticked clears 0x100", opLogFile,
       [](TTaskSettings& t) {
         // Starts with 0x100 set next to 1. Only the 0x100 goes, and the name, which the edit does
         // not touch, is kept.
         t.Log.TaskProtMode = 0x101;
         t.Log.TaskLogName = "mine.log";
       },
       [](TOptionValues& v) { v.DeleteLog = false; },
       [](const TTaskSettings& t) {
         EXPECT_EQ(t.Log.TaskLogName, "mine.log");
         EXPECT_EQ(t.Log.TaskProtMode, 0x1);
       }},
      {"default log never deleted", opLogFile, [](TTaskSettings& t) { t.Log.TaskProtMode = 0x102; },
       [](TOptionValues& v) {
         // A task without a log file of its own cannot ask for deletion: the tick is ignored, the
         // name is emptied, and 0x102 comes down to 0x2.
         v.TaskLog = false;
         v.DeleteLog = true;
       },
       [](const TTaskSettings& t) {
         EXPECT_TRUE(t.Log.TaskLogName.isEmpty());
         EXPECT_EQ(t.Log.TaskProtMode, 0x2);
       }},
      {"short with warnings is 5, print adds 0x40, 0x100 and 0x400 survive", opLogSettings,
       [](TTaskSettings& t) {
         // 0x100 belongs to the log file page and 0x400 to the display page, so both must pass
         // through this one. The 3 is replaced by 5, for LogMode 1 with warnings, and printing
         // adds 0x40. The 0x80 is dropped, since the summary does not apply to this mode even
         // though it is ticked. The sum is 0x545.
         t.Log.TaskProtMode = 0x100 | 0x400 | 0x80 | 3;
         t.Log.TaskLogName = "mine.log";
       },
       [](TOptionValues& v) {
         v.LogMode = 1;
         v.Warnings = true;
         v.Print = true;
         v.ErrSummary = true;  // hidden for "Short"
       },
       [](const TTaskSettings& t) { EXPECT_EQ(t.Log.TaskProtMode, 0x500 | 0x40 | 5); }},
      {"long with summary", opLogSettings, [](TTaskSettings& t) { t.Log.TaskProtMode = 0; },
       [](TOptionValues& v) {
         // LogMode 2 gives 2 and the summary adds 0x80, which makes 0x82.
         v.LogMode = 2;
         v.ErrSummary = true;
       },
       [](const TTaskSettings& t) { EXPECT_EQ(t.Log.TaskProtMode, 0x82); }},
      {"upper case, replace with", opFilenames, [](TTaskSettings&) {},
       [](TOptionValues& v) {
         v.CaseMode = 2;
         v.Replace = true;
         // Two characters typed, one stored: the field holds a single character code, so "_x" ends
         // up as '_'.
         v.ReplChar = "_x";
       },
       [](const TTaskSettings& t) {
         EXPECT_EQ(t.Processing.FnMode, tcUpper);
         EXPECT_EQ(t.Scanning.ReplMode, cpSimple);
         EXPECT_EQ(t.Scanning.ReplChar, int('_'));
       }},
      {"FTP case goes to the connection", opFilenames, [](TTaskSettings& t) { t.Dest.BuFtp = true; },
       [](TOptionValues& v) { v.CaseMode = 1; },
       [](const TTaskSettings& t) {
         // For FTP the choice of case lands in the connection's parameters and FnMode stays at
         // tcNone, so the names are not converted by two settings at once.
         EXPECT_EQ(t.Dest.FtpPar.CaseMode, tcLower);
         EXPECT_EQ(t.Processing.FnMode, tcNone);
         EXPECT_EQ(t.Scanning.ReplMode, cpNot);
       }},
      {"junctions: follow only where offered", opJunctions, [](TTaskSettings& t) { t.Dest.DestMode = dmFullPath; },
       [](TOptionValues& v) {
         // Both ticks are set, but with the layout dmFullPath following is not on offer. The page
         // stores UseJunctions and drops FollowJunctions instead of trusting the values it is
         // handed.
         v.IgnoreJunctions = false;
         v.Junctions = v.FollowJunction = true;
       },
       [](const TTaskSettings& t) {
         EXPECT_FALSE(t.Scanning.IgnoreJunctions);
         EXPECT_TRUE(t.Scanning.UseJunctions);
         EXPECT_FALSE(t.Scanning.FollowJunctions);
       }},
      {"junctions ignored drop the others", opJunctions, [](TTaskSettings&) {},
       [](TOptionValues& v) {
         // Ignoring junctions outranks the two ticks made with it; neither reaches the task.
         v.IgnoreJunctions = true;
         v.Junctions = v.FollowJunction = true;
       },
       [](const TTaskSettings& t) { EXPECT_FALSE(t.Scanning.UseJunctions || t.Scanning.FollowJunctions); }},
      {"buffer local: KiB to bytes, cache off", opBuffer, [](TTaskSettings&) {},
       [](TOptionValues& v) {
         // Above the local maximum of 524288 KiB, so it is cut to that. The stored value is in
         // bytes, 536870912, which still fits a 32-bit int.
         v.BufferKiB = 1000000;
         // Stored the other way round: UseCache off means NoWriteCache on.
         v.UseCache = false;
         v.NoAttributes = true;
       },
       [](const TTaskSettings& t) {
         EXPECT_EQ(t.Transfer.TaskBufferSize, 524288 * 1024);
         EXPECT_TRUE(t.Scanning.NoWriteCache && t.CopyOptions.CopyNoAttributes);
       }},
      {"buffer FTP maximum", opBuffer, [](TTaskSettings& t) { t.Dest.BuFtp = true; },
       [](TOptionValues& v) { v.BufferKiB = 20000; },
       [](const TTaskSettings& t) { EXPECT_EQ(t.Transfer.TaskBufferSize, 16384 * 1024); }},
      {"time-out", opTimeout, [](TTaskSettings&) {},
       [](TOptionValues& v) {
         v.Timeout = 120;
         v.TimeoutMax = 7;
       },
       [](const TTaskSettings& t) {
         EXPECT_EQ(t.Transfer.CopyTimeout, 120);
         EXPECT_EQ(t.Transfer.TimeOutMax, 7);
       }},
      {"priority very low, reduce load", opPriority, [](TTaskSettings&) {},
       [](TOptionValues& v) {
         // PriorityItem is a position in the list, counted from 0, and not the priority value
         // itself; item 1 is tpLowest. ReduceLoad is stored inverted, as FullSpeed off.
         v.PriorityItem = 1;
         v.ReduceLoad = true;
       },
       [](const TTaskSettings& t) {
         EXPECT_EQ(t.Transfer.TaskPriority, tpLowest);
         EXPECT_FALSE(t.Transfer.FullSpeed);
       }},
      {"speed", opSpeed, [](TTaskSettings&) {}, [](TOptionValues& v) { v.Speed = 2500; },
       [](const TTaskSettings& t) { EXPECT_EQ(t.Transfer.MaxRate, 2500); }},
      {"timestamp", opTimestamp, [](TTaskSettings&) {}, [](TOptionValues& v) { v.Timestamp = true; },
       [](const TTaskSettings& t) { EXPECT_TRUE(t.Scanning.WriteTsFile); }},
      {"skip", opSkipDirs, [](TTaskSettings&) {}, [](TOptionValues& v) { v.SkipDirs = true; },
       [](const TTaskSettings& t) { EXPECT_TRUE(t.Scanning.SkipDir); }},
      {"scan", opScanDirs, [](TTaskSettings&) {}, [](TOptionValues& v) { v.ScanDirs = true; },
       [](const TTaskSettings& t) { EXPECT_TRUE(t.Scanning.ScanDirs); }},
      {"error list on sets summary and 0x400", opDisplay, [](TTaskSettings& t) { t.Log.TaskProtMode = 1; },
       [](TOptionValues& v) {
         // The list of errors needs the summary, so this one tick sets 0x400 and 0x80 together: 1
         // becomes 0x481.
         v.ErrorList = true;
         v.DisplayOff = true;
       },
       [](const TTaskSettings& t) {
         EXPECT_TRUE(t.Log.ShowErrors && t.Scanning.DisplayOff);
         EXPECT_EQ(t.Log.TaskProtMode, 0x481);
       }},
      {"error list off keeps summary, clears 0x400", opDisplay,
       [](TTaskSettings& t) {
         // Switching the list off is not the exact reverse of switching it on. Only 0x400 is taken
         // away, and the summary bit 0x80 stays, so 0x482 becomes 0x82.
         t.Log.TaskProtMode = 0x482;
         t.Log.ShowErrors = true;
       },
       [](TOptionValues& v) { v.ErrorList = false; },
       [](const TTaskSettings& t) {
         EXPECT_FALSE(t.Log.ShowErrors);
         EXPECT_EQ(t.Log.TaskProtMode, 0x82);
       }},
      {"removable media", opMedia, [](TTaskSettings&) {}, [](TOptionValues& v) { v.NoVolume = true; },
       [](const TTaskSettings& t) { EXPECT_TRUE(t.Scanning.NoVolCheck); }},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // A new task for each row, so nothing stored by one page can carry over to the next.
    TTaskSettings t = Task(dmDriveFolders);
    // Runs ahead of Apply, because the values are loaded there and have to see what the row
    // prepared.
    r.before(t);
    EXPECT_EQ(Apply(t, r.page, r.edit), TApplyResult::Applied);
    r.check(t);
  }
}

// The opposite direction: how a task shows on the pages. Limits and visibility depend on the kind
// of destination, so an FTP task with a zip layout is used.
TEST(OptionPages, LoadedValuesFollowTheTask) {
  TTaskSettings t = Task(dmZipPerDriveDir, true);
  // 65536 KiB, four times the FTP maximum. The page shows the value already cut to 16384, not the
  // one in the task.
  t.Transfer.TaskBufferSize = 64 * 1024 * 1024;
  t.Transfer.CopyTimeout = 0;
  t.Transfer.TaskPriority = tpIdle;
  // The same text that the description row above stores. Quotes keep the blank inside the first
  // line, and the comma parts the lines.
  t.Info.TaskNote = "\"first line\",second";
  t.Scanning.IgnoreJunctions = false;
  t.Scanning.UseJunctions = true;
  t.Dest.FtpPar.CaseMode = tcUpper;
  TOptionValues v = LoadOptionValues(t);
  EXPECT_EQ(v.Description, QStringList({"first line", "second"}));
  EXPECT_EQ(v.BufferMaxKiB, 16384);
  EXPECT_EQ(v.BufferKiB, 16384);
  EXPECT_FALSE(v.UseCacheVisible);
  EXPECT_EQ(v.PriorityItem, 0);
  EXPECT_TRUE(v.JunctionsEnabled);
  EXPECT_FALSE(v.FollowEnabled);  // FTP
  EXPECT_EQ(v.CaseMode, 2);
  // The two conversions must undo each other for all five items. Otherwise opening the page and
  // applying it unchanged would alter the priority of the task.
  for (int item = 0; item < 5; ++item) EXPECT_EQ(PriorityItem(ItemPriority(item)), item);
}

// A refusal is reported by the result alone, and the task must come out as it went in. Each
// refusal is therefore followed by a look at the field it might have changed.
TEST(OptionPages, RefusedPagesKeepTheTask) {
  TTaskSettings t = Task(dmDriveFolders);
  // A value to lose: if the page stored anything before finding the character missing, '~' would
  // be gone or ReplMode would no longer be cpNot.
  t.Scanning.ReplChar = '~';
  EXPECT_EQ(Apply(t, opFilenames,
                  [](TOptionValues& v) {
                    v.Replace = true;
                    v.ReplChar.clear();
                  }),
            TApplyResult::NoReplChar);
  EXPECT_EQ(t.Scanning.ReplChar, int('~'));
  EXPECT_EQ(t.Scanning.ReplMode, cpNot);

  // The task password: mismatch, then a change without the old one.
  EXPECT_EQ(Apply(t, opSecurity,
                  [](TOptionValues& v) {
                    v.Password = "one";
                    v.Confirm = "two";
                  }),
            TApplyResult::PwdMismatch);
  EXPECT_TRUE(t.Info.TaskPwd.isEmpty());
  // Types the same password into both fields, so that a refusal can come only from the question
  // for the old one. pwd is copied into the lambda, as the argument is gone by the time it runs.
  auto set = [](const QString& pwd) {
    return [pwd](TOptionValues& v) { v.Password = v.Confirm = pwd; };
  };
  EXPECT_EQ(Apply(t, opSecurity, set("first")), TApplyResult::Applied);  // nothing to confirm yet
  EXPECT_EQ(t.Info.TaskPwd, "first");
  int asked = 0;
  auto answer = [&asked](const QString& given, bool ok) {
    // Plays the password prompt: given is what the user types, ok whether the prompt is confirmed.
    // Both are copied, while asked refers to the counter of the test, so the calls can be counted
    // afterwards.
    return [&asked, given, ok](QString& pwd) {
      ++asked;
      pwd = given;
      return ok;
    };
  };
  // Both halves of the answer are needed. A wrong password that is confirmed is refused, and so is
  // the right one in a cancelled prompt.
  EXPECT_EQ(Apply(t, opSecurity, set("second"), answer("wrong", true)), TApplyResult::PwdUnauthorized);
  EXPECT_EQ(Apply(t, opSecurity, set("second"), answer("first", false)), TApplyResult::PwdUnauthorized);
  EXPECT_EQ(t.Info.TaskPwd, "first");
  EXPECT_EQ(Apply(t, opSecurity, set("first"), answer("x", false)), TApplyResult::Applied);  // unchanged: not asked
  // The two refusals above account for both questions. Applying the password already set added
  // none, although its answer would have been refused.
  EXPECT_EQ(asked, 2);
  // Removing the password is a change like any other and goes through with the old one given.
  EXPECT_EQ(Apply(t, opSecurity, set(""), answer("first", true)), TApplyResult::Applied);
  EXPECT_TRUE(t.Info.TaskPwd.isEmpty());
}

}  // namespace
