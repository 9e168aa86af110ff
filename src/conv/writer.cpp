#include "conv/writer.h"

namespace tormex {

Integer columnCount(const ProfileHeader&) { return 0; }
Integer pairCount(const ProfileHeader&) { return 0; }
Integer layoutCount(const ProfileHeader&) { return 0; }
Integer noteCount(const ProfileHeader&) { return 0; }
void writeProfileFile(const Text&, const Text&, const ProfileHeader&) {}

}  // namespace tormex
