// Messages for people: the lines on standard error and the --help text, in
// the user's language. The English text is the key; a catalogue may give
// another language's text for it. Standard output never goes through here.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace tormex {

// The message in the user's language, with {1} to {9} replaced by args in
// order. Marked for xgettext with --keyword=tr:1.
std::string tr(std::string_view english, std::initializer_list<std::string_view> args = {});

// The same for a message about a count n: singular or plural as the user's
// language chooses for n. Marked for xgettext with --keyword=trn:1,2.
std::string trn(std::string_view singular, std::string_view plural, unsigned long long n,
                std::initializer_list<std::string_view> args = {});

// Reads the message catalogue now when it has not been read yet: before
// messages may be made on more than one thread.
void prepareMessages();

}  // namespace tormex
