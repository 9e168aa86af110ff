/*
 * Parses a gettext .mo file held in memory into a lookup from English text to its translated
 * forms. parse settles the byte order first, then walks the two string tables in step, taking the
 * plural rule from the header entry; one unreadable string rejects the whole catalogue. findPlural
 * runs that rule through a recursive-descent parser that computes the value while it reads, and
 * uses the result as an index into the NUL-terminated forms.
 */
#include "textio/catalogue.h"

#include <cstdint>

namespace tormex {

namespace {

constexpr std::uint32_t kMagic = 0x950412DE;
constexpr std::uint32_t kMagicSwapped = 0xDE120495;

// Bounds-checked reads from bytes it only views, so they must outlive the reader. readMagic must
// come before other reads, since it sets the byte order that word uses.
class MoReader {
 public:
  explicit MoReader(std::string_view bytes) : bytes_(bytes) {}

  std::optional<std::uint32_t> word(std::size_t at) const {
    // The first test keeps the subtraction from wrapping; at + 4 is not computed, so a huge offset
    // cannot overflow into range.
    if (at > bytes_.size() || bytes_.size() - at < 4) return std::nullopt;
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
      const auto b = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes_[at + i]));
      value |= swapped_ ? b << (8 * (3 - i)) : b << (8 * i);
    }
    return value;
  }

  bool readMagic() {
    const auto magic = word(0);
    if (!magic) return false;
    // word takes the lowest byte first until swapped_ is set, whatever the host's own order. A
    // file starting 95 04 12 DE thus reads as 0xDE120495, which marks it as big-endian.
    if (*magic == kMagicSwapped) {
      swapped_ = true;
      return true;
    }
    return *magic == kMagic;
  }

  // The string that entry i of the table at offset describes.
  std::optional<std::string_view> string(std::uint32_t table, std::uint32_t i) const {
    // A table entry is 8 bytes, length then offset: entry 2 has its length at table + 16 and its
    // offset at table + 20.
    const auto length = word(std::size_t{table} + 8u * i);
    const auto offset = word(std::size_t{table} + 8u * i + 4);
    if (!length || !offset || *offset > bytes_.size() || bytes_.size() - *offset < *length) {
      return std::nullopt;
    }
    return bytes_.substr(*offset, *length);
  }

 private:
  std::string_view bytes_;
  bool swapped_ = false;
};

// The value of a header field ("Content-Type: ..."), up to its line end.
std::string_view headerField(std::string_view header, std::string_view name) {
  for (std::size_t i = 0; i < header.size();) {
    const std::size_t end = std::min(header.find('\n', i), header.size());
    const std::string_view line = header.substr(i, end - i);
    if (line.starts_with(name) && line.substr(name.size()).starts_with(':')) {
      std::string_view value = line.substr(name.size() + 1);
      while (value.starts_with(' ')) value.remove_prefix(1);
      return value;
    }
    i = end + 1;
  }
  return {};
}

// The plural expression of a parsed .mo header.
class PluralParser {
 public:
  PluralParser(std::string_view text, unsigned long long n) : text_(text), n_(n) {}

  std::optional<unsigned long long> parseAll() {
    const auto value = conditional();
    skipSpaces();
    if (!ok_ || at_ != text_.size()) return std::nullopt;
    return value;
  }

 private:
  void skipSpaces() {
    while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\n'))
      ++at_;
  }
  bool take(std::string_view token) {
    skipSpaces();
    if (text_.substr(at_).starts_with(token)) {
      // "<" is not the start of "<=", nor "!" of "!=".
      if (token.size() == 1 && at_ + 1 < text_.size() && text_[at_ + 1] == '=' &&
          (token == "<" || token == ">" || token == "!" || token == "=")) {
        return false;
      }
      at_ += token.size();
      return true;
    }
    return false;
  }

  // Both branches are computed, since parsing is what moves at_ on; the condition only picks the
  // result. The last branch is itself a conditional, so "n==1 ? 0 : n==2 ? 1 : 2" nests to the
  // right and gives 1 for n = 2.
  unsigned long long conditional() {
    const unsigned long long condition = logicalOr();
    if (!take("?")) return condition;
    const unsigned long long yes = conditional();
    if (!take(":")) ok_ = false;
    const unsigned long long no = conditional();
    return condition != 0 ? yes : no;
  }
  unsigned long long logicalOr() {
    // The loop calls logicalAnd before testing value, because || would otherwise skip the call
    // once value is nonzero and leave the operand's text unread.
    unsigned long long value = logicalAnd();
    while (take("||")) value = (logicalAnd() != 0) || value != 0 ? 1 : 0;
    return value;
  }
  unsigned long long logicalAnd() {
    unsigned long long value = equality();
    while (take("&&")) value = (equality() != 0) && value != 0 ? 1 : 0;
    return value;
  }
  unsigned long long equality() {
    unsigned long long value = relation();
    for (;;) {
      if (take("==")) {
        value = value == relation() ? 1 : 0;
      } else if (take("!=")) {
        value = value != relation() ? 1 : 0;
      } else {
        return value;
      }
    }
  }
  unsigned long long relation() {
    unsigned long long value = sum();
    for (;;) {
      if (take("<=")) {
        value = value <= sum() ? 1 : 0;
      } else if (take(">=")) {
        value = value >= sum() ? 1 : 0;
      } else if (take("<")) {
        value = value < sum() ? 1 : 0;
      } else if (take(">")) {
        value = value > sum() ? 1 : 0;
      } else {
        return value;
      }
    }
  }
  unsigned long long sum() {
    unsigned long long value = product();
    for (;;) {
      if (take("+")) {
        value += product();
      } else if (take("-")) {
        // Unsigned arithmetic: n - 1 for n = 0 wraps to the largest value instead of going
        // negative.
        value -= product();
      } else {
        return value;
      }
    }
  }
  unsigned long long product() {
    unsigned long long value = unary();
    for (;;) {
      if (take("*")) {
        value *= unary();
      } else if (take("/")) {
        const unsigned long long d = unary();
        // A zero divisor gives 0, since a branch not chosen is still computed: "n ? 10 / n : 0"
        // divides by zero at n = 0.
        value = d == 0 ? 0 : value / d;
      } else if (take("%")) {
        const unsigned long long d = unary();
        value = d == 0 ? 0 : value % d;
      } else {
        return value;
      }
    }
  }
  unsigned long long unary() {
    if (take("!")) return unary() == 0 ? 1 : 0;
    if (take("(")) {
      const unsigned long long value = conditional();
      if (!take(")")) ok_ = false;
      return value;
    }
    skipSpaces();
    if (at_ < text_.size() && text_[at_] == 'n') {
      ++at_;
      return n_;
    }
    if (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') {
      unsigned long long value = 0;
      while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') {
        value = value * 10 + static_cast<unsigned long long>(text_[at_] - '0');
        ++at_;
      }
      return value;
    }
    ok_ = false;
    return 0;
  }

  std::string_view text_;
  std::size_t at_ = 0;
  unsigned long long n_;
  // Cleared at a syntax error and not set again; parsing runs on with placeholder values, and
  // parseAll then discards the result.
  bool ok_ = true;
};

}  // namespace

std::optional<unsigned long long> evaluatePluralRule(std::string_view rule, unsigned long long n) {
  return PluralParser(rule, n).parseAll();
}

std::optional<Catalogue> Catalogue::parse(std::string_view bytes) {
  MoReader reader(bytes);
  if (!reader.readMagic()) return std::nullopt;
  const auto count = reader.word(8);
  const auto originals = reader.word(12);
  const auto translations = reader.word(16);
  if (!count || !originals || !translations) return std::nullopt;
  Catalogue catalogue;
  for (std::uint32_t i = 0; i < *count; ++i) {
    const auto original = reader.string(*originals, i);
    const auto translation = reader.string(*translations, i);
    if (!original || !translation) return std::nullopt;
    if (original->empty()) {
      const std::string_view header = *translation;
      if (headerField(header, "Content-Type").find("charset=UTF-8") == std::string_view::npos) {
        return std::nullopt;
      }
      const std::string_view forms = headerField(header, "Plural-Forms");
      // In "nplurals=2; plural=(n != 1);" this matches the second field, since "nplurals=" has an
      // s before the equals sign. The rule is then "(n != 1)".
      const std::size_t plural = forms.find("plural=");
      if (plural != std::string_view::npos) {
        std::string_view rule = forms.substr(plural + 7);
        rule = rule.substr(0, rule.find(';'));
        catalogue.pluralRule_ = rule;
      }
      continue;
    }
    // A message with a plural is its singular, NUL, its plural; one with a
    // context has it before an EOT byte, and none of ours has one.
    if (original->find('\x04') != std::string_view::npos) continue;
    std::string key(original->substr(0, original->find('\0')));
    // The added NUL ends the last form like those before it; findPlural relies on finding one
    // after each form.
    catalogue.entries_.emplace(std::move(key), std::string(*translation) + '\0');
  }
  return catalogue;
}

// nullopt means no entry; an entry with an empty translation gives an empty view instead.
std::optional<std::string_view> Catalogue::find(std::string_view english) const {
  const auto entry = entries_.find(std::string(english));
  if (entry == entries_.end()) return std::nullopt;
  const std::string_view forms = entry->second;
  return forms.substr(0, forms.find('\0'));
}

std::optional<std::string_view> Catalogue::findPlural(std::string_view singular,
                                                      unsigned long long n) const {
  const auto entry = entries_.find(std::string(singular));
  if (entry == entries_.end()) return std::nullopt;
  const auto index = evaluatePluralRule(pluralRule_, n);
  if (!index) return std::nullopt;
  std::string_view forms = entry->second;
  for (unsigned long long i = 0; i < *index; ++i) {
    const std::size_t end = forms.find('\0');
    // With "Datei", NUL, "Dateien", NUL (14 bytes), index 1 drops 6 bytes and returns "Dateien".
    // Index 2 then finds the NUL at position 7 of the 8 bytes left, so there is no such form.
    if (end + 1 >= forms.size()) return std::nullopt;
    forms.remove_prefix(end + 1);
  }
  return forms.substr(0, forms.find('\0'));
}

std::string Catalogue::allTranslations() const {
  std::string all;
  // Each entry brings its NULs along, so the forms stay separated in the result.
  for (const auto& [english, forms] : entries_) all += forms;
  return all;
}

}  // namespace tormex
