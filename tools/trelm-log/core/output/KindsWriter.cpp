/*
 * Writes the kinds gathered from the records once input has ended, as text or JSON.
 */
#include "output/KindsWriter.h"

#include "output/KindsReport.h"

namespace trelm {

void KindsWriter::finished() {
    if (json_) {
        appendKindsJson(kinds_, limit_, out_.text());
    } else {
        appendKindsText(kinds_, limit_, out_.text());
    }
    out_.lineDone();
}

}  // namespace trelm
