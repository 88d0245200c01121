/*
 * Keeps a message as two heap copies, type and payload, and records a failed allocation in a flag
 * that IsComplete reports, while the getters give an empty text in place of null.
 */
#include "HalvexMessage5.h"
#include "LibraryFaults.h"
#include "Win32Parts.h"

namespace ormik::halvex::api5 {

const char* const SuiteMessage::TYPE_PREFIX = "ormik.halvex5.";

SuiteMessage::SuiteMessage(const char* type)
    : type_(copyText(type)), payload_(copyText("")), complete_(type_ != nullptr && payload_ != nullptr) {
    injectFault(FaultPoint::Construct);
}

SuiteMessage::~SuiteMessage() {
    freeMemory(type_);
    freeMemory(payload_);
}

void SuiteMessage::SetPayload(const char* payload) {
    injectFault(FaultPoint::SetPayload);
    // Copied before the old text is freed, so that a pointer obtained from GetPayload may be
    // passed in.
    char* copy = copyText(payload);
    freeMemory(payload_);
    payload_ = copy;
    complete_ = type_ != nullptr && payload_ != nullptr;
}

const char* SuiteMessage::GetType() const { return type_ != nullptr ? type_ : ""; }
const char* SuiteMessage::GetPayload() const { return payload_ != nullptr ? payload_ : ""; }
bool SuiteMessage::IsComplete() const { return complete_; }

}  // namespace ormik::halvex::api5
