#include "platform/dosname.h"

#include <algorithm>
#include <cstdio>

#include "platform/codepage.h"

namespace tormex::platform {

namespace {

constexpr std::size_t kMaxNameBytes = 8;
constexpr std::size_t kMaxExtensionBytes = 3;

constexpr bool isSeparator(unsigned char c) { return c == '\\' || c == '/'; }

constexpr bool isRefused(unsigned char c) {
  return c < 0x20 ||
         std::string_view("\"+,:;<=>[]|").find(static_cast<char>(c)) != std::string_view::npos;
}

// The byte length of the character at i: a lead byte takes the byte after
// it along (when there is one).
std::size_t characterLength(std::string_view text, std::size_t i) {
  return isLeadByte(static_cast<unsigned char>(text[i])) && i + 1 < text.size() ? 2 : 1;
}

// Folds single-byte a-z; double-byte characters stay as they are.
std::string foldLetters(std::string_view text) {
  std::string out(text);
  for (std::size_t i = 0; i < out.size();) {
    const std::size_t n = characterLength(out, i);
    if (n == 1 && out[i] >= 'a' && out[i] <= 'z') out[i] = static_cast<char>(out[i] - 0x20);
    i += n;
  }
  return out;
}

enum class ComponentKind { Name, Dot, DotDot };

// A component that starts with a dot: only "." and ".." may.
NameStatus shapeDots(std::string_view spelled, ComponentKind& kind, NameRefusal& refusal) {
  if (spelled.find_first_not_of('.') != std::string_view::npos) {
    refusal.why = NameRefusal::Why::StartsWithDot;
    return NameStatus::BadFileName;
  }
  if (spelled.size() > 2) {
    refusal.why = NameRefusal::Why::OnlyDots;
    return NameStatus::BadFileName;
  }
  kind = spelled.size() == 1 ? ComponentKind::Dot : ComponentKind::DotDot;
  return NameStatus::Ok;
}

// Whether one character of a name refuses it: a control byte, one of
// " + , : ; < = > [ ] |, or a lead byte with no Shift-JIS second byte after
// it (a "/", a control byte), which makes no character: the host would see
// that byte on its own.
bool refusesCharacter(std::string_view character, NameRefusal& refusal) {
  const auto c = static_cast<unsigned char>(character[0]);
  if (character.size() == 2 && !isTrailByte(static_cast<unsigned char>(character[1]))) {
    refusal.why = NameRefusal::Why::LeadByteAlone;
    refusal.byte = c;
    refusal.second = static_cast<unsigned char>(character[1]);
    return true;
  }
  if (character.size() == 1 && isRefused(c)) {
    refusal.why = c < 0x20 ? NameRefusal::Why::ControlByte : NameRefusal::Why::RefusedCharacter;
    refusal.byte = c;
    return true;
  }
  return false;
}

// The 8.3 shape of a name, built a character at a time: at most eight bytes
// of name, then the extension, started by a dot or by the character that
// would make the name too long; a character that does not fit the
// extension's three bytes is dropped whole.
struct ShortShape {
  std::string& shaped;
  std::size_t nameBytes = 0;
  std::size_t extensionBytes = 0;
  bool inExtension = false;

  // False when the extension has started already: a further dot is refused.
  bool startExtension() {
    if (inExtension) return false;
    inExtension = true;
    shaped.push_back('.');
    return true;
  }

  // Adds a character other than a dot; a wildcard counts when it is kept.
  void add(std::string_view character, bool& wildcards) {
    if (!inExtension) {
      if (nameBytes + character.size() <= kMaxNameBytes) {
        keep(character, nameBytes, wildcards);
        return;
      }
      startExtension();
    }
    if (extensionBytes + character.size() <= kMaxExtensionBytes) {
      keep(character, extensionBytes, wildcards);
    }
  }

  void keep(std::string_view character, std::size_t& bytes, bool& wildcards) {
    shaped.append(character);
    bytes += character.size();
    if (character == "*" || character == "?") wildcards = true;
  }

  // "NAME." names NAME: an empty extension has no dot.
  void finish() {
    if (inExtension && extensionBytes == 0) shaped.pop_back();
  }
};

// A component that does not start with a dot: its characters checked and
// put in the 8.3 shape.
NameStatus shapeName(std::string_view spelled, std::string& shaped, bool& wildcards,
                     NameRefusal& refusal) {
  ShortShape shape{shaped};
  for (std::size_t i = 0; i < spelled.size();) {
    const std::string_view character = spelled.substr(i, characterLength(spelled, i));
    i += character.size();
    if (refusesCharacter(character, refusal)) return NameStatus::BadFileName;
    if (character != ".") {
      shape.add(character, wildcards);
    } else if (!shape.startExtension()) {
      refusal.why = NameRefusal::Why::SecondDot;
      return NameStatus::BadFileName;
    }
  }
  shape.finish();
  return NameStatus::Ok;
}

// Puts one component (no separators in it) through the component rules:
// refused bytes, the dot rules and the 8.3 shape. shaped keeps the letter
// case; the caller folds it for the DOS form.
NameStatus shapeComponent(std::string_view spelled, std::string& shaped, ComponentKind& kind,
                          bool& wildcards, NameRefusal* refusal = nullptr) {
  shaped.clear();
  kind = ComponentKind::Name;
  NameRefusal why;
  const NameStatus status = spelled.front() == '.' ? shapeDots(spelled, kind, why)
                                                   : shapeName(spelled, shaped, wildcards, why);
  if (status != NameStatus::Ok && refusal != nullptr) {
    refusal->why = why.why;
    refusal->component = std::string(spelled);
    refusal->byte = why.byte;
    refusal->second = why.second;
  }
  return status;
}

// The drive part of a name ("X:") and the rest after it.
NameDrive splitDrive(std::string_view fileSpec, std::string_view& rest) {
  NameDrive drive;
  rest = fileSpec;
  if (fileSpec.size() >= 2 && fileSpec[1] == ':') {
    const auto letter = static_cast<unsigned char>(fileSpec[0]);
    if (letter >= 'a' && letter <= 'z') {
      drive.letter = static_cast<char>(letter - 0x20);
    } else if (letter >= 'A' && letter <= 'Z') {
      drive.letter = static_cast<char>(letter);
    } else {
      drive.valid = false;
    }
    rest = fileSpec.substr(2);
  }
  drive.relative = rest.empty() || !isSeparator(static_cast<unsigned char>(rest.front()));
  return drive;
}

void addHostComponents(const std::vector<std::string>& hostDirectory,
                       std::vector<NameComponent>& components) {
  for (const auto& name : hostDirectory) {
    if (name.empty()) continue;
    NameComponent component;
    component.host = name;
    component.spelled = hostToProgramKeeping(component.host);
    component.shaped = component.spelled;
    component.dos = component.spelled;
    component.fromHost = true;
    components.push_back(std::move(component));
  }
}

// Adds one component as the name spells it: "." adds none, ".." takes the
// last one away. named tells whether it added a component.
NameStatus addSpelledComponent(std::string_view spelled, NormalizedName& out, bool& named) {
  std::string shaped;
  ComponentKind kind;
  named = false;
  const NameStatus status = shapeComponent(spelled, shaped, kind, out.hasWildcards, &out.refusal);
  if (status != NameStatus::Ok) return status;
  if (kind == ComponentKind::DotDot) {
    if (out.components.empty()) {
      out.refusal.why = NameRefusal::Why::AboveRoot;
      return NameStatus::BadFileName;
    }
    out.components.pop_back();
  } else if (kind == ComponentKind::Name) {
    NameComponent component;
    component.dos = foldLetters(shaped);
    component.shaped = shaped;
    component.spelled = std::string(spelled);
    out.components.push_back(std::move(component));
    named = true;
  }
  return NameStatus::Ok;
}

// Adds the components of the name after its drive. Walks it character by
// character, so that the second byte of a double-byte character is never
// taken for a separator.
NameStatus addSpelledComponents(std::string_view rest, NormalizedName& out) {
  bool lastIsEmpty = true;
  std::size_t start = 0;
  for (std::size_t i = 0;;) {
    const bool atEnd = i >= rest.size();
    if (!atEnd && !isSeparator(static_cast<unsigned char>(rest[i]))) {
      i += characterLength(rest, i);
      continue;
    }
    const std::string_view spelled = rest.substr(start, i - start);
    bool named = false;
    if (!spelled.empty()) {
      const NameStatus status = addSpelledComponent(spelled, out, named);
      if (status != NameStatus::Ok) return status;
    }
    lastIsEmpty = !named;
    if (atEnd) break;
    ++i;
    start = i;
  }
  out.lastIsEmpty = lastIsEmpty || out.components.empty();
  return NameStatus::Ok;
}

// The full form of the components. Against the limit the host's own
// directory counts as if it were the root, however deep it is: "C:" and "\"
// before a relative name, as before an absolute one.
NameStatus writeFullForm(NormalizedName& out) {
  out.text = {out.drive, ':'};
  std::size_t counted = out.text.size();
  for (const auto& component : out.components) {
    out.text.push_back('\\');
    out.text.append(component.dos);
    if (!component.fromHost) counted += 1 + component.dos.size();
  }
  if (out.lastIsEmpty) {
    out.text.push_back('\\');
    counted += 1;
  }
  if (counted > kMaxFullNameLength) {
    out.refusal.why = NameRefusal::Why::TooLong;
    out.refusal.fullForm = out.text;
    out.refusal.counted = counted;
    return NameStatus::BadFileName;
  }
  return NameStatus::Ok;
}

}  // namespace

NameDrive nameDrive(std::string_view fileSpec) {
  std::string_view rest;
  return splitDrive(fileSpec, rest);
}

NameStatus fullFormOnOneDrive(std::string_view fileSpec,
                              const std::optional<std::string>& hostDirectory,
                              NormalizedName& out) {
  const NameDrive drive = nameDrive(fileSpec);
  if (!drive.valid || (drive.letter != 0 && drive.letter != 'C')) {
    out = NormalizedName{};
    out.refusal.why = NameRefusal::Why::OnlyDriveC;
    return NameStatus::DeviceUnavailable;
  }
  std::optional<std::vector<std::string>> components;
  if (hostDirectory) {
    components.emplace();
    std::size_t i = 0;
    while (i < hostDirectory->size()) {
      const std::size_t end = std::min(hostDirectory->find('/', i), hostDirectory->size());
      if (end > i) components->push_back(hostDirectory->substr(i, end - i));
      i = end + 1;
    }
  }
  return fullFormOnDrive(fileSpec, 'C', components, out);
}

NameStatus fullFormOnDrive(std::string_view fileSpec, char drive,
                           const std::optional<std::vector<std::string>>& hostDirectory,
                           NormalizedName& out) {
  out = NormalizedName{};
  out.drive = drive;
  std::string_view rest;
  const NameDrive given = splitDrive(fileSpec, rest);
  if (!given.valid) {
    out.refusal.why = NameRefusal::Why::DriveNotALetter;
    return NameStatus::DeviceUnavailable;
  }
  if (given.relative) {
    if (!hostDirectory) {
      out.refusal.why = NameRefusal::Why::NoWorkingDirectory;
      return NameStatus::DeviceUnavailable;
    }
    addHostComponents(*hostDirectory, out.components);
    out.workingDepth = out.components.size();
  }
  const NameStatus status = addSpelledComponents(rest, out);
  if (status != NameStatus::Ok) return status;
  return writeFullForm(out);
}

std::optional<std::string> dosFormOf(std::string_view hostName) {
  if (hostName.empty()) return std::nullopt;
  const auto converted = hostToProgram(hostName);
  if (!converted) return std::nullopt;
  const std::string& name = *converted;
  if (name.front() == '.') return std::nullopt;
  for (std::size_t i = 0; i < name.size();) {
    const std::size_t n = characterLength(name, i);
    // A separator inside cannot be named; a wildcard would make a pattern of
    // the name, so neither has a DOS form.
    if (n == 1 && (name[i] == '\\' || name[i] == '/' || name[i] == '*' || name[i] == '?')) {
      return std::nullopt;
    }
    i += n;
  }
  std::string shaped;
  ComponentKind kind;
  bool wildcards = false;
  if (shapeComponent(name, shaped, kind, wildcards) != NameStatus::Ok) return std::nullopt;
  return foldLetters(shaped);
}

namespace {

// One part (name or extension) against its pattern part: "*" takes the rest,
// "?" one character or, at the end of the part, none.
bool matchesPart(std::string_view part, std::string_view pattern) {
  std::size_t j = 0;
  for (std::size_t i = 0; i < pattern.size();) {
    const std::size_t n = characterLength(pattern, i);
    const std::string_view wanted = pattern.substr(i, n);
    i += n;
    if (wanted == "*") return true;
    if (wanted == "?") {
      if (j < part.size()) j += characterLength(part, j);
      continue;
    }
    if (j >= part.size()) return false;
    const std::size_t m = characterLength(part, j);
    if (part.substr(j, m) != wanted) return false;
    j += m;
  }
  return j == part.size();
}

void splitExtension(std::string_view name, std::string_view& base, std::string_view& extension) {
  const std::size_t dot = name.find('.');
  base = name.substr(0, dot);
  extension = dot == std::string_view::npos ? std::string_view{} : name.substr(dot + 1);
}

}  // namespace

bool matchesDosPattern(std::string_view dosName, std::string_view pattern) {
  std::string_view name, extension, patternName, patternExtension;
  splitExtension(dosName, name, extension);
  splitExtension(pattern, patternName, patternExtension);
  return matchesPart(name, patternName) && matchesPart(extension, patternExtension);
}

}  // namespace tormex::platform
