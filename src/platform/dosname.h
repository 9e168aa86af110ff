// DOS file names: the rules that bring a file name as written to its full
// form (drive, directory, 8.3 components), the DOS form of a host name, and
// wildcard matching. Shared by the program's own names and the host's.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tormex::platform {

enum class NameStatus { Ok, BadFileName, DeviceUnavailable };

// One component of a normalised name, from the root down.
struct NameComponent {
  std::string dos;      // shaped by the 8.3 rules and upper-cased (CP932)
  std::string shaped;   // shaped by the 8.3 rules, letter case kept (CP932)
  std::string spelled;  // as the program wrote it (CP932)
  // A component of the host's working directory, put in front of a relative
  // name: it names the host directory exactly (host bytes, UTF-8).
  bool fromHost = false;
  std::string host;
};

// Why the name rules refused a name, with what an explanation quotes.
struct NameRefusal {
  enum class Why : std::uint8_t {
    None,
    OnlyDriveC,          // another drive letter
    DriveNotALetter,     // "1:"
    NoWorkingDirectory,  // a relative name, and the host cannot tell where it is
    StartsWithDot,       // component: ".config"
    OnlyDots,            // component: "..."
    LeadByteAlone,       // component; byte: the lead byte, second: what follows it
    ControlByte,         // component; byte
    RefusedCharacter,    // component; byte: one of " + , : ; < = > [ ] |
    SecondDot,           // component
    AboveRoot,           // ".." above the root
    TooLong,             // fullForm, counted
  };
  Why why = Why::None;
  std::string component;  // CP932
  unsigned char byte = 0;
  unsigned char second = 0;
  std::string fullForm;  // CP932
  std::size_t counted = 0;
};

struct NormalizedName {
  std::string text;  // the full form, such as C:\DATA\RESULT.SR (CP932)
  std::vector<NameComponent> components;
  bool hasWildcards = false;
  // The name ends in a separator, ".", ".." or is a bare drive: it names a
  // directory, and a search looks for any file in it.
  bool lastIsEmpty = false;
  // The drive of the full form, and the host path of its root that the host
  // layer resolves the components below (empty: the host's own root).
  char drive = 'C';
  std::string hostRoot;
  // How many components of the host's working directory were put in front
  // of a relative name (0 for a name that gives its own root).
  std::size_t workingDepth = 0;
  // Why the name was refused, for people; Why::None when it was not.
  NameRefusal refusal;
};

// The longest full form the program accepts. The host's working directory,
// when put in front, counts as if it were the root: "C:", "\" and a relative
// name of 126 bytes are the longest.
inline constexpr std::size_t kMaxFullNameLength = 129;

// The drive that a name as written names, read before the host is asked
// about it.
struct NameDrive {
  bool valid = true;     // false: what stands before the ":" is no letter
  char letter = 0;       // upper case; 0 when the name gives no drive
  bool relative = true;  // the name starts in the drive's current directory
};
NameDrive nameDrive(std::string_view fileSpec);

// Brings a file name as written (CP932) to its full form on the given drive
// (the name's own letter, if any, is taken to be that drive). A relative
// name gets the drive's current directory in front, given by the host as
// its components below the drive's root (host bytes), or nothing when the
// host cannot report it.
NameStatus fullFormOnDrive(std::string_view fileSpec, char drive,
                           const std::optional<std::vector<std::string>>& hostDirectory,
                           NormalizedName& out);

// The same for a host with the one drive C: whose root is "/", the working
// directory given as a host path ("/" between its components), or nothing.
NameStatus fullFormOnOneDrive(std::string_view fileSpec,
                              const std::optional<std::string>& hostDirectory, NormalizedName& out);

// The DOS form of a host directory entry's name (UTF-8), or nothing when the
// name rules refuse it (dot-files among them) or it has no CP932 form.
std::optional<std::string> dosFormOf(std::string_view hostName);

// Whether a DOS name matches a last component with "*" and "?", the DOS
// way: name and extension matched apart.
bool matchesDosPattern(std::string_view dosName, std::string_view pattern);

}  // namespace tormex::platform
