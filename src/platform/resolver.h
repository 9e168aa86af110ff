// Resolving DOS names against a host's directories: which host entry a
// component names (the spelling, then the spelling ignoring case, then the
// one entry of that DOS form), the directories of a name, which resolved
// names may be opened, and the first file a search finds. The rules are the
// same on every host; each host gives the few facts and calls they ask for.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dosname.h"
#include "platform/hostfs.h"

namespace tormex::platform {

// What the host says about one entry (links followed).
struct EntryFacts {
  bool directory = false;
  bool regular = false;    // a file on a disk: no directory, no device
  bool searchable = true;  // a search may find it (the host may hide some)
};

// What the host says about the entry at a path: its facts, or nothing when
// there is no entry or the host cannot tell; then hostError holds the host's
// words when its answer was other than that there is no entry (an I/O
// error, a directory of the path that may not be searched, a loop of links).
struct EntryLookup {
  std::optional<EntryFacts> facts;
  std::string hostError;
};

// One entry of a host directory, by its host name (UTF-8). The listing may
// already know the entry's facts; when it does not, they are asked for.
struct HostEntry {
  std::string name;
  std::optional<EntryFacts> facts;
};

// The first error the host gave while a name was resolved, other than that
// an entry is not there: the host path it was about, and the host's words.
struct HostErrorMet {
  std::string path;
  std::string words;
};
// What the host said when the name does not resolve to an entry; both empty
// when it said nothing more than that an entry is not there.
HostErrorMet hostErrorOf(const NormalizedName& name);

// Resolves every directory of the name (PathNotFound when one is missing or
// ambiguous) and looks the last component up.
HostStatus resolveFile(const NormalizedName& name, ResolvedFile& out);

HostStatus openForInput(const ResolvedFile& file, int& fd);
// An existing regular file is opened for writing without being cut; a
// missing one is created exclusively under the name as the program spelled it.
HostStatus openForOutput(const ResolvedFile& file, int& fd);

// The DOS form of the first regular file, in byte order of host names, that
// the name matches (with "*.*" when the last component is empty), or empty.
std::string findFirstMatch(const NormalizedName& name);

// The host calls that the rules above stand on, one set for each kind of host.
namespace host {

// The separator between the components of a host path.
char separator();
// The host path of the directory that a name's components start below, or
// nothing when the name has none on this host.
std::optional<std::string> root(const NormalizedName& name);
// Whether looking an entry up by its path already ignores letter case.
bool lookupIgnoresCase();
// Whether a DOS name names a device, which every directory holds.
bool namesDevice(std::string_view dosName);

// The facts of the entry at a host path: nothing when there is none, or
// when the host cannot tell, with the host's words for why.
EntryLookup factsOf(const std::string& path);
// The entries of a directory, "." and ".." left out, in any order. An
// unreadable directory lists nothing; the status tells why.
HostStatus list(const std::string& directory, std::vector<HostEntry>& entries);
// Fills in what an existing entry is (kind, write protection, identity).
// When the entry cannot be asked about, out stays as it was, and the
// return holds the host's words for why, unless it is that there is none.
std::string describe(const std::string& path, ResolvedFile& out);

// Opens an existing regular file for reading or for writing, checking that
// it still is one.
HostStatus openExisting(const ResolvedFile& file, bool output, int& fd);
// Creates a file that does not exist yet, exclusively, for writing.
HostStatus create(const ResolvedFile& file, int& fd);

}  // namespace host

}  // namespace tormex::platform
