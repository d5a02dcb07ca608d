#pragma once
// Volume-label paths: a destination or source on a removable medium may be
// stored by its label (":" + label + ":" + "/" + path below the volume's root)
// and is found again wherever the medium is mounted. Main thread: the prompts
// are modal.
#include <QString>
#include <memory>
#include <vector>

class Prompter;
class TExtensionList;

// Results of ResolveVolumePath.
enum : int { kVolumePlainPath = 0, kVolumeResolved = 1, kVolumeMissing = 2 };

// Label := empty. Empty Path: kVolumeMissing. No label path: kVolumePlainPath,
// Path unchanged. Otherwise the first mounted volume with the label
// (case-insensitive) is looked for, asking Prompts (Retry or Cancel) to insert
// it while it is missing; nullptr asks nothing. Missing: kVolumeMissing, Path
// unchanged; found: Path := its mount point + the rest, Label := the label,
// kVolumeResolved.
int ResolveVolumePath(QString& path, QString& label, Prompter* prompts);
// The resolved path, or Path itself when it is no label path or the volume is
// missing; never asks.
QString ExpandVolumePath(const QString& path);
// False only for a label path whose volume is missing; never asks.
bool VolumePathAvailable(const QString& path);
// Switches between the two forms for the editor: a label path gives its
// resolved path (asking Prompts for the medium; empty when cancelled); a path
// on a local or removable volume with a label gives its label path; otherwise
// the empty text, after the error "No volume name available for <mount point>"
// (through Prompts; without one on the warning output).
QString MakeVolumePath(const QString& path, Prompter* prompts);
// The label path of Path when Label is not empty and Path lies on a local or
// removable volume labelled Label (any case); else Path, so a folder on
// another volume is never tied to that label.
QString MakeVolumePathFor(const QString& path, const QString& label);

// The label of the volume of the first entry's folder (what "%volume%"
// stands for); empty without entries or label.
QString FirstSourceVolume(const std::vector<std::unique_ptr<TExtensionList>>& sources);
