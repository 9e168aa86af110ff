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

std::optional<EntryFacts> factsOf(const std::string& directory, const HostEntry& entry) {
  if (entry.facts) return entry.facts;
  return host::factsOf(childPath(directory, entry.name));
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
// NoHandles when the directory cannot be listed for want of a handle.
Lookup lookUp(const std::string& directory, const NameComponent& component, bool wantDirectory,
              std::string& hostName, std::string* hostError = nullptr) {
  const std::string spelled = programToHost(component.spelled);
  const auto fits = [&](const HostEntry& entry) {
    if (!wantDirectory) return true;
    const auto facts = factsOf(directory, entry);
    return facts && facts->directory;
  };
  const auto facts = host::factsOf(childPath(directory, spelled));
  if (facts && (!wantDirectory || facts->directory)) {
    hostName = spelled;
    return Lookup::Found;
  }
  std::vector<HostEntry> entries;
  const HostStatus listed = host::list(directory, entries);
  if (listed != HostStatus::Ok && listed != HostStatus::PathNotFound && hostError != nullptr) {
    *hostError = hostErrorText();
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

// The host path of the directories of a name: every component but the last
// (all of them when the last is empty).
HostStatus resolveDirectories(const NormalizedName& name, std::string& directory) {
  const auto root = host::root(name);
  if (!root) return HostStatus::PathNotFound;
  directory = *root;
  std::size_t count = name.components.size();
  if (!name.lastIsEmpty && count > 0) --count;
  for (std::size_t i = 0; i < count; ++i) {
    const auto& component = name.components[i];
    if (component.fromHost) {
      directory = childPath(directory, component.host);
      continue;
    }
    std::string hostName;
    const Lookup found = lookUp(directory, component, true, hostName);
    if (found == Lookup::NoHandles) return HostStatus::NoHandles;
    if (found != Lookup::Found) return HostStatus::PathNotFound;
    directory = childPath(directory, hostName);
  }
  return HostStatus::Ok;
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
    host::describe(out.hostPath, out);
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
    found = lookUp(directory, last, false, hostName, &out.hostError);
    if (found == Lookup::NoHandles) return HostStatus::NoHandles;
  }
  if (found == Lookup::Found) {
    out.hostPath = childPath(directory, hostName);
    host::describe(out.hostPath, out);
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
  const auto root = host::root(name);
  if (!root) return missing;
  std::string directory = *root;
  std::size_t count = name.components.size();
  if (!name.lastIsEmpty && count > 0) --count;
  for (std::size_t i = 0; i < count; ++i) {
    const auto& component = name.components[i];
    if (component.fromHost) {
      directory = childPath(directory, component.host);
      continue;
    }
    std::string hostName;
    std::string hostError;
    const Lookup found = lookUp(directory, component, true, hostName, &hostError);
    if (found == Lookup::Found) {
      directory = childPath(directory, hostName);
      continue;
    }
    missing.parent = directory.empty() ? std::string(1, host::separator()) : directory;
    missing.component = component.spelled;
    if (found == Lookup::Ambiguous) {
      missing.kind = MissingDirectory::Kind::Ambiguous;
    } else if (!hostError.empty()) {
      missing.kind = MissingDirectory::Kind::HostError;
      missing.hostError = hostError;
    } else if (lookUp(directory, component, false, hostName) == Lookup::Found) {
      missing.kind = MissingDirectory::Kind::File;
    }
    return missing;
  }
  return missing;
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
    const auto facts = factsOf(directory, entry);
    if (facts && facts->regular && facts->searchable) return *dos;
  }
  return {};
}

}  // namespace tormex::platform
