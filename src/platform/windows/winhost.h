// What the Windows host layer decides from the answers of its calls, apart
// from the calls themselves, so that tests can give it the answers a real
// Windows machine gives and Wine does not: the meaning of each error, which
// drive is ready, a file's identity, what a symbolic link counts as, and
// which PATH entries the program can use.
#pragma once

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/hostfs.h"

namespace tormex::platform::windows {

// What a failed call's error means: listing a directory, opening or
// creating a file, and reading, writing or cutting an open one.
HostStatus listError(DWORD error);
HostStatus openError(DWORD error, bool creating);
HostStatus transferError(DWORD error);

// The calls that tell whether a drive is there and ready.
struct DriveCalls {
  std::function<UINT(const wchar_t* root)> driveType;
  // The error of asking for the volume's facts; ERROR_SUCCESS when it answered.
  std::function<DWORD(const wchar_t* root)> volumeError;
};
const DriveCalls& hostDriveCalls();

// Whether a drive letter names a drive that is there and ready: not an
// empty card reader, an unformatted medium or an offline network drive.
bool driveIsReady(const DriveCalls& calls, char letter);

// What the host tells about an open file, for its identity.
struct OpenFileFacts {
  std::optional<FILE_ID_INFO> id;                  // where the volume gives one
  std::optional<BY_HANDLE_FILE_INFORMATION> info;  // the 64-bit file index
  std::wstring fullName;                           // empty when unknown
};

// The identity of a file: the 128-bit id where the volume gives one, else
// the 64-bit index (which ReFS does not keep unique); an id or index of 0 is
// unknown (some SMB servers give it), and then the full name stands in, in
// capitals. Nothing when not even that is known.
std::optional<FileIdentity> identityFrom(const OpenFileFacts& facts);

// What opening the target of an entry gave: its attributes, or the error.
struct TargetFacts {
  DWORD error = ERROR_SUCCESS;
  DWORD attributes = 0;
};

// The attributes an entry counts with. A symbolic link (any reparse point)
// counts as its target, as the POSIX host follows links: a link whose
// target is missing is no entry at all; one whose target the host will not
// describe counts as there, with the link's own attributes. target is asked
// only for a reparse point.
std::optional<DWORD> followedAttributes(DWORD own, const std::function<TargetFacts()>& target);

// PATH as the program sees it, from the host's value: a DOS list already;
// left out are the directories the name rules refuse (or that leave no room
// for a full 8.3 file name below them), those on a letter that names no
// drive (drives: the host's bit mask of drive letters, A in bit 0), and a
// "\" closing one below the root. No drive is asked anything: an entry is
// touched only when the program searches it.
std::string dosPathList(std::string_view hostList, DWORD drives);

}  // namespace tormex::platform::windows
