#include "HalvexMessage5.h"

#include <cstdlib>
#include <cstring>

namespace ormik::halvex::api5 {
namespace {

char* copyText(const char* text) {
    const std::size_t length = text != nullptr ? std::strlen(text) : 0;
    char* copy = static_cast<char*>(std::malloc(length + 1));
    if (copy != nullptr) {
        if (length != 0) {
            std::memcpy(copy, text, length);
        }
        copy[length] = '\0';
    }
    return copy;
}

}  // namespace

const char* const SuiteMessage::TYPE_PREFIX = "ormik.halvex5.";

SuiteMessage::SuiteMessage(const char* type)
    : type_(copyText(type)), payload_(copyText("")), complete_(type_ != nullptr && payload_ != nullptr) {}

SuiteMessage::~SuiteMessage() {
    std::free(type_);
    std::free(payload_);
}

void SuiteMessage::SetPayload(const char* payload) {
    char* copy = copyText(payload);
    std::free(payload_);
    payload_ = copy;
    complete_ = type_ != nullptr && payload_ != nullptr;
}

const char* SuiteMessage::GetType() const { return type_ != nullptr ? type_ : ""; }
const char* SuiteMessage::GetPayload() const { return payload_ != nullptr ? payload_ : ""; }
bool SuiteMessage::IsComplete() const { return complete_; }

}  // namespace ormik::halvex::api5
