#include "textio/pictures.h"

namespace tormex {

Picture parsePicture(std::string_view) { Picture p; p.empty = true; return p; }
void writeWithPicture(Destination, const Picture&, std::span<const PictureItem>, CallSite site) { raiseFailure(FailureCode::IllegalFunctionCall, site); }
void writeWithPicture(Destination to, const Picture& picture, const PictureItem& item, CallSite site) {
  writeWithPicture(to, picture, std::span<const PictureItem>(&item, 1), site);
}

}  // namespace tormex
