// The conversion of a text data file into version 2.0 profile data files.
#pragma once

#include <optional>
#include <string_view>

#include "conv/driver.h"
#include "conv/warnings.h"
#include "textio/failure.h"
#include "textio/numbers.h"

namespace tormex {

// Where field k of a line of lineLength bytes lies, for fields of w bytes.
// Every position is the product formed exactly and rounded once, ties to
// even: the field ends at round(k x w); a line that reaches that far gives
// round(w) bytes from round((k - 1) x w + 1); a shorter line that goes
// beyond round((k - 1) x w) gives its last round(lineLength - (k - 1) x w)
// bytes, the part of the field it holds; a line that ends before the field,
// or k = 0, gives the column its default text. A position beyond the
// Integer range fails with "Overflow", a whole field that starts before
// byte 1 or has fewer than 0 bytes with "Illegal function call".
struct FieldPosition {
  std::optional<FailureCode> failure;
  bool takesDefault = false;
  Integer start = 0;   // the first byte taken, counted from 1
  Integer length = 0;  // the bytes taken from there, fewer where the line ends first
  Integer end = 0;     // round(k x w); 0 when k is 0

  // The bytes of line that the field takes, or defaultText; the field has
  // not failed.
  std::string_view valueIn(std::string_view line, std::string_view defaultText) const;
};
// The roundings of a field's positions that no line changes, kept once made,
// so that each is made once in a run however many lines need it.
struct FieldRoundings {
  std::optional<Integer> end;     // round(k x w)
  std::optional<Integer> start;   // round((k - 1) x w + 1)
  std::optional<Integer> length;  // round(w)
  std::optional<Integer> before;  // round((k - 1) x w)
};
FieldPosition fieldPosition(Integer k, Single w, Integer lineLength, FieldRoundings& rounded);
FieldPosition fieldPosition(Integer k, Single w, Integer lineLength);

// Reads the header part of settings.templateFileName, then writes one output
// file per section of settings.dataFileName (blank lines separate sections):
// outputBaseName.sr, then outputBaseName followed by the section number.
// Every record line also goes to the console. Returns with every file closed;
// ends the program after its own message for a template it cannot use or a
// section name that does not fit. What the data holds that is read but not
// as meant goes to warnings.
void convertProfileData(const Settings& settings, DataWarnings& warnings);

}  // namespace tormex
