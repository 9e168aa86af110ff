#include "platform/resolver.h"

#include <algorithm>

#include "platform/codepage.h"

namespace tormex::platform {

namespace {

std::string childPath(const std::string& directory, std::string_view name) {
  std::string path = directory;
  path.push_back(host::separator());
  path.append(name);
  return path;
}

// The entries of a directory in byte order of their host names, which is the
// order that every choice among them follows.
HostStatus listSorted(const std::string& directory, std::vector<HostEntry>& entries) {
  const HostStatus status = host::list(directory, entries);
  std::sort(entries.begin(), entries.end(),
            [](const HostEntry& a, const HostEntry& b) { return a.name < b.name; });
  return status;
}

// Keeps what the host said about a path, unless it said nothing more than
// that an entry is not there, or an earlier error was kept.
void note(HostErrorMet& error, const std::string& path, std::string said) {
  if (!error.words.empty() || said.empty()) return;
  error.path = path;
  error.words = std::move(said);
}

std::optional<EntryFacts> factsAt(const std::string& path, HostErrorMet& error) {
  EntryLookup found = host::factsOf(path);
  if (!found.facts) note(error, path, std::move(found.hostError));
  return found.facts;
}

std::optional<EntryFacts> factsOf(const std::string& directory, const HostEntry& entry,
                                  HostErrorMet& error) {
  if (entry.facts) return entry.facts;
  return factsAt(childPath(directory, entry.name), error);
}

bool equalIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto x = static_cast<unsigned char>(a[i]);
    auto y = static_cast<unsigned char>(b[i]);
    if (x >= 'a' && x <= 'z') x = static_cast<unsigned char>(x - 0x20);
    if (y >= 'a' && y <= 'z') y = static_cast<unsigned char>(y - 0x20);
    if (x != y) return false;
  }
  return true;
}

enum class Lookup { Found, Missing, Ambiguous, NoHandles };

// Finds the host entry that a program component names in directory: the
// entry spelled as the program spelled it, else the one equal to it ignoring
// case (unless the host's own lookup already ignored it), else the one whose
// DOS form equals the component. With wantDirectory only directories count.
// NoHandles when the directory cannot be listed for want of a handle. error
// keeps what the host said when it could not list the directory or tell what
// an entry is.
Lookup lookUp(const std::string& directory, const NameComponent& component, bool wantDirectory,
              std::string& hostName, HostErrorMet& error) {
  const std::string spelled = programToHost(component.spelled);
  const auto fits = [&](const HostEntry& entry) {
    if (!wantDirectory) return true;
    const auto facts = factsOf(directory, entry, error);
    return facts && facts->directory;
  };
  const auto facts = factsAt(childPath(directory, spelled), error);
  if (facts && (!wantDirectory || facts->directory)) {
    hostName = spelled;
    return Lookup::Found;
  }
  std::vector<HostEntry> entries;
  const HostStatus listed = host::list(directory, entries);
  if (listed != HostStatus::Ok && listed != HostStatus::PathNotFound) {
    note(error, directory, hostErrorText());
  }
  std::sort(entries.begin(), entries.end(),
            [](const HostEntry& a, const HostEntry& b) { return a.name < b.name; });
  if (listed == HostStatus::NoHandles) return Lookup::NoHandles;

  const HostEntry* match = nullptr;
  int matches = 0;
  if (!host::lookupIgnoresCase()) {
    for (const auto& entry : entries) {
      if (equalIgnoringCase(entry.name, spelled) && fits(entry)) {
        match = &entry;
        ++matches;
      }
    }
    if (matches == 1) {
      hostName = match->name;
      return Lookup::Found;
    }
    matches = 0;
  }
  for (const auto& entry : entries) {
    const auto dos = dosFormOf(entry.name);
    if (dos && *dos == component.dos && fits(entry)) {
      match = &entry;
      ++matches;
    }
  }
  if (matches == 0) return Lookup::Missing;
  if (matches > 1) return Lookup::Ambiguous;
  hostName = match->name;
  return Lookup::Found;
}

// Where a walk down the directories of a name ended: every component but
// the last (all of them when the last is empty), from the name's root.
struct DirectoryWalk {
  bool rooted = true;            // false: the name has no root on this host
  Lookup ended = Lookup::Found;  // Found: every directory was found
  std::size_t at = 0;            // otherwise the component that was not
  std::string directory;         // the host path of the last directory found
  HostErrorMet error;            // what the host said about the one not found
};

DirectoryWalk walkDirectories(const NormalizedName& name) {
  DirectoryWalk walk;
  const auto root = host::root(name);
  if (!root) {
    walk.rooted = false;
    return walk;
  }
  walk.directory = *root;
  std::size_t count = name.components.size();
  if (!name.lastIsEmpty && count > 0) --count;
  for (; walk.at < count; ++walk.at) {
    const auto& component = name.components[walk.at];
    if (component.fromHost) {
      walk.directory = childPath(walk.directory, component.host);
      continue;
    }
    std::string hostName;
    walk.ended = lookUp(walk.directory, component, true, hostName, walk.error);
    if (walk.ended != Lookup::Found) return walk;
    walk.directory = childPath(walk.directory, hostName);
  }
  return walk;
}

// The host path of the directories of a name.
HostStatus resolveDirectories(const NormalizedName& name, std::string& directory) {
  DirectoryWalk walk = walkDirectories(name);
  if (!walk.rooted) return HostStatus::PathNotFound;
  if (walk.ended == Lookup::NoHandles) return HostStatus::NoHandles;
  if (walk.ended != Lookup::Found) return HostStatus::PathNotFound;
  directory = std::move(walk.directory);
  return HostStatus::Ok;
}

// Describes the entry at a resolved host path; what the host said when it
// could not is kept, unless an earlier error was.
void describeResolved(ResolvedFile& out) {
  std::string said = host::describe(out.hostPath, out);
  if (out.hostError.empty()) out.hostError = std::move(said);
}

}  // namespace

HostStatus resolveFile(const NormalizedName& name, ResolvedFile& out) {
  out = ResolvedFile{};
  std::string directory;
  const HostStatus status = resolveDirectories(name, directory);
  if (status != HostStatus::Ok) return status;
  if (name.lastIsEmpty) {
    // The name is a directory itself; the root's path ends in a separator.
    out.hostPath = name.components.empty() ? childPath(directory, "") : directory;
    describeResolved(out);
    return HostStatus::Ok;
  }
  if (name.components.empty()) return HostStatus::PathNotFound;
  const auto& last = name.components.back();
  if (!last.fromHost && host::namesDevice(last.dos)) {
    // A device is never opened, whatever the directory.
    out.hostPath = childPath(directory, programToHost(last.shaped));
    out.exists = true;
    out.regular = false;
    return HostStatus::Ok;
  }
  std::string hostName;
  Lookup found = Lookup::Found;
  if (last.fromHost) {
    hostName = last.host;
  } else {
    HostErrorMet error;
    found = lookUp(directory, last, false, hostName, error);
    out.hostError = std::move(error.words);
    if (found == Lookup::NoHandles) return HostStatus::NoHandles;
  }
  if (found == Lookup::Found) {
    out.hostPath = childPath(directory, hostName);
    describeResolved(out);
    return HostStatus::Ok;
  }
  // Nothing matches: a new file gets the component as the program spelled
  // it, in its 8.3 shape with its letter case kept.
  out.hostPath = childPath(directory, programToHost(last.shaped));
  out.ambiguous = found == Lookup::Ambiguous;
  return HostStatus::Ok;
}

MissingDirectory findMissingDirectory(const NormalizedName& name) {
  MissingDirectory missing;
  DirectoryWalk walk = walkDirectories(name);
  if (!walk.rooted || walk.ended == Lookup::Found) return missing;
  const NameComponent& component = name.components[walk.at];
  missing.parent = walk.directory.empty() ? std::string(1, host::separator()) : walk.directory;
  missing.component = component.spelled;
  std::string hostName;
  if (walk.ended == Lookup::Ambiguous) {
    missing.kind = MissingDirectory::Kind::Ambiguous;
  } else if (!walk.error.words.empty()) {
    missing.kind = MissingDirectory::Kind::HostError;
    missing.parent = std::move(walk.error.path);
    missing.hostError = std::move(walk.error.words);
  } else if (lookUp(walk.directory, component, false, hostName, walk.error) == Lookup::Found) {
    missing.kind = MissingDirectory::Kind::File;
  }
  return missing;
}

HostErrorMet hostErrorOf(const NormalizedName& name) {
  DirectoryWalk walk = walkDirectories(name);
  if (!walk.rooted) return {};
  if (walk.ended != Lookup::Found) return std::move(walk.error);
  ResolvedFile file;
  if (resolveFile(name, file) != HostStatus::Ok || file.exists) return {};
  return {file.hostPath, file.hostError};
}

std::string relativeToWorkingDirectory(const NormalizedName& name, const std::string& hostPath) {
  const std::size_t depth = name.workingDepth;
  if (depth == 0 || name.components.size() < depth) return hostPath;
  const auto root = host::root(name);
  if (!root) return hostPath;
  std::string directory = *root;
  for (std::size_t i = 0; i < depth; ++i) {
    // A ".." that climbed out of the working directory took one of its
    // components: the name is no longer below it.
    if (!name.components[i].fromHost) return hostPath;
    directory = childPath(directory, name.components[i].host);
  }
  directory.push_back(host::separator());
  if (hostPath.size() <= directory.size() || !hostPath.starts_with(directory)) return hostPath;
  return hostPath.substr(directory.size());
}

char hostSeparator() { return host::separator(); }

std::string relativeToWorkingDirectory(std::string_view hostPath) {
  const auto here = currentDirectory();
  if (!here) return std::string(hostPath);
  std::string directory = *here;
  if (directory.empty() || directory.back() != host::separator()) directory += host::separator();
  if (hostPath.size() <= directory.size()) return std::string(hostPath);
  const std::string_view start = hostPath.substr(0, directory.size());
  const bool below =
      host::lookupIgnoresCase()
          ? std::equal(start.begin(), start.end(), directory.begin(),
                       [](char a, char b) {
                         const auto lower = [](char c) {
                           return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
                         };
                         return lower(a) == lower(b);
                       })
          : start == directory;
  return std::string(below ? hostPath.substr(directory.size()) : hostPath);
}

HostStatus openForInput(const ResolvedFile& file, int& fd) {
  fd = -1;
  if (!file.exists) return HostStatus::NotFound;
  if (!file.regular) return HostStatus::AccessDenied;
  return host::openExisting(file, false, fd);
}

HostStatus openForOutput(const ResolvedFile& file, int& fd) {
  fd = -1;
  if (file.ambiguous) return HostStatus::AccessDenied;
  if (file.exists) {
    if (!file.regular) return HostStatus::AccessDenied;
    return host::openExisting(file, true, fd);
  }
  return host::create(file, fd);
}

std::string findFirstMatch(const NormalizedName& name) {
  if (name.components.empty() && !name.lastIsEmpty) return {};
  const bool patternSearch =
      name.lastIsEmpty || name.components.back().dos.find_first_of("*?") != std::string::npos;
  if (!patternSearch) {
    ResolvedFile file;
    if (resolveFile(name, file) != HostStatus::Ok || !file.exists || !file.regular || file.hidden) {
      return {};
    }
    const std::size_t cut = file.hostPath.rfind(host::separator());
    return dosFormOf(std::string_view(file.hostPath).substr(cut + 1)).value_or(std::string{});
  }
  std::string directory;
  if (resolveDirectories(name, directory) != HostStatus::Ok) return {};
  const std::string pattern = name.lastIsEmpty ? "*.*" : name.components.back().dos;
  std::vector<HostEntry> entries;
  if (listSorted(directory, entries) != HostStatus::Ok) return {};
  for (const auto& entry : entries) {
    const auto dos = dosFormOf(entry.name);
    if (!dos || !matchesDosPattern(*dos, pattern)) continue;
    HostErrorMet error;
    const auto facts = factsOf(directory, entry, error);
    if (facts && facts->regular && facts->searchable) return *dos;
  }
  return {};
}

}  // namespace tormex::platform
