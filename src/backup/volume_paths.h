#pragma once
// Volume-label paths: a destination or source on a removable medium may be
// stored by its label (":" + label + ":" + "/" + path below the volume's root)
// and is found again wherever the medium is mounted. Main thread: the prompts
// are modal.
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class TExtensionList;

// Results of ResolveVolumePath.
enum : int { kVolumePlainPath = 0, kVolumeResolved = 1, kVolumeMissing = 2 };

// The answer to "Volume ... not found! Please insert medium!" for a source.
enum TVolumeChoice { vcRetry, vcSkip, vcClosed };

// What the destination helpers ask of the user. The window program installs them;
// without them nothing is asked: a missing volume stays missing and errors go
// to the warning output.
struct TVolumePrompts {
  // Shows Message with Retry and Cancel; true = Retry.
  std::function<bool(const QString& message)> InsertMedium;
  std::function<void(const QString& message)> ShowError;
  // Shows Message under Title with Skip and Retry for a missing source volume.
  std::function<TVolumeChoice(const QString& title, const QString& message)> SourceVolume;
  // Asks for the password of a network connection under Title; false = cancelled.
  std::function<bool(const QString& title, const QString& message, QString& password)> Password;
};
// Call before the helpers are used; not thread-safe.
void SetVolumePrompts(TVolumePrompts prompts);
const TVolumePrompts& VolumePrompts();

// Label := empty. Empty Path: kVolumeMissing. No label path: kVolumePlainPath,
// Path unchanged. Otherwise the first mounted volume with the label
// (case-insensitive) is looked for, asking to insert it while it is missing
// and Prompt is set; missing: kVolumeMissing, Path unchanged; found: Path :=
// its mount point + the rest, Label := the label, kVolumeResolved.
int ResolveVolumePath(QString& path, QString& label, bool prompt);
// The resolved path, or Path itself when it is no label path or the volume is missing.
QString ExpandVolumePath(const QString& path, bool prompt);
// False only for a label path whose volume is missing; never asks.
bool VolumePathAvailable(const QString& path);
// Switches between the two forms for the editor: a label path gives its
// resolved path (asking for the medium; empty when cancelled); a path on a
// local or removable volume with a label gives its label path; otherwise
// the empty text, after the error "No volume name available for <mount point>".
QString MakeVolumePath(const QString& path);
// The label path of Path on the volume labelled Label when Label is not empty
// and Path lies on a local or removable volume; else Path.
QString MakeVolumePathFor(const QString& path, const QString& label);

// The label of the volume of the first entry's folder (what "%volume%"
// stands for); empty without entries or label.
QString FirstSourceVolume(const std::vector<std::unique_ptr<TExtensionList>>& sources);
