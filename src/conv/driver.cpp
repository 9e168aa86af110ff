#include "conv/driver.h"

#include "textio/termination.h"

namespace tormex {

Text deriveOutputBaseName(std::string_view name) { return Text(name); }
Text deriveTemplateFileName(std::string_view name) { return Text(name); }
void requireFile(const Text&, const Text&) {}
void runDriver() { endProgram(); }

}  // namespace tormex
