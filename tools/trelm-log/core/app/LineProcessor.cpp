/*
 * Turns each decoded line into one call on the writer: a record, another line, or a notice that
 * the filter dropped it.
 */
#include "app/LineProcessor.h"

namespace trelm {

void LineProcessor::line(std::string_view utf8) {
    if (passLines_) {
        writer_.otherLine(utf8);
        return;
    }
    if (parseRecord(utf8, record_)) {
        // Kept even for a record the filter then drops, so the lines after it are judged by its
        // time.
        hasTime_ = true;
        lastTime_ = record_.time;
        if (instances_ != nullptr) {
            origin_.instance = instances_->instanceOf(record_, origin_.machine);
        }
        if (filter_.acceptsRecord(record_, utf8)) {
            writer_.record(record_, utf8, origin_);
        } else {
            writer_.filteredOut(true);
        }
        return;
    }
    if (filter_.acceptsOtherLine(utf8, hasTime_, lastTime_)) {
        writer_.otherLine(utf8);
    } else {
        writer_.filteredOut(false);
    }
}

}  // namespace trelm
