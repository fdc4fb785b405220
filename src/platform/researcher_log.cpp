/*
 * Writes each line to standard error behind a prefix, flushed at once.
 */
#include "platform/researcher_log.h"

#include <iostream>

namespace kolt {

void Standard_Error_Log::Line(const std::string& text) {
    std::cerr << "KOLT: " << text << std::endl;
}

}  // namespace kolt
