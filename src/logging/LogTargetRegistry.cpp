/*
 * Keeps lists of log targets under their names and hands each record to the targets listed under
 * the requested key, in the order they were added. The lists hold plain pointers that are not
 * deleted here, so a target has to be removed before it is destroyed. Adding initializes a target
 * and counts a registration; removing drops that registration and may uninitialize the target.
 */
#include "logging/LogTargetRegistry.h"

#include "platform/ProcessWide.h"

#include <algorithm>

// Compares 16-bit units as unsigned numbers, so 0xFFFF sorts after 0x0041 even where wchar_t is
// signed. A name that is a prefix of another sorts first.
bool LogTargetRegistry::KeyOrder::operator()(const std::wstring& left, const std::wstring& right) const {
    return std::lexicographical_compare(left.begin(), left.end(), right.begin(), right.end(),
                                        [](wchar_t a, wchar_t b) {
                                            return static_cast<std::uint16_t>(a) < static_cast<std::uint16_t>(b);
                                        });
}

// A repeated add initializes the target again but neither lists nor counts it twice, so one
// removal undoes it.
bool LogTargetRegistry::addTarget(yarv::LogTargetBase* target) {
    if (target == nullptr || !target->initialize()) {
        return false;
    }
    auto& list = targets_[target->name()];
    if (std::find(list.begin(), list.end(), target) != list.end()) {
        return true;
    }
    list.push_back(target);
    target->addRegistration();
    return true;
}

// An unknown name counts as success, but a known name whose list lacks this target gives false.
bool LogTargetRegistry::removeTarget(yarv::LogTargetBase* target) {
    if (target == nullptr) {
        return false;
    }
    const auto entry = targets_.find(target->name());
    if (entry == targets_.end()) {
        return true;
    }
    auto& list = entry->second;
    const auto position = std::find(list.begin(), list.end(), target);
    if (position == list.end()) {
        return false;
    }
    bool result = true;
    // While other registrations remain, the target stays initialized. If uninitialize fails, the
    // target still leaves the list and only the result tells.
    if (target->dropRegistration() == 0) {
        result = target->uninitialize();
    }
    // The entry stays, also when its list is now empty.
    list.erase(position);
    return result;
}

// Null means the name has no entry; a list emptied by removals is still returned. The pointer
// refers to the live list, not a copy.
const std::vector<yarv::LogTargetBase*>* LogTargetRegistry::find(const wchar_t* key) const {
    if (key == nullptr) {
        return nullptr;
    }
    const auto entry = targets_.find(std::wstring(key));
    return entry == targets_.end() ? nullptr : &entry->second;
}

void LogTargetRegistry::dispatchNarrow(const wchar_t* key, std::int32_t level, const wchar_t* context1,
                                       const wchar_t* context2, const wchar_t* context3, const wchar_t* context4,
                                       const char* context5, const char* context6, const char* format,
                                       va_list* args) {
    if (const auto* list = find(key)) {
        // Writing must not add or remove targets under this key, which would invalidate the
        // iteration. All targets get the same args pointer, so one that reads the arguments must
        // work on its own va_copy.
        for (yarv::LogTargetBase* target : *list) {
            target->writeNarrow(level, context1, context2, context3, context4, context5, context6, format, args, 0);
        }
    }
}

void LogTargetRegistry::dispatchWide(const wchar_t* key, std::int32_t level, const wchar_t* context1,
                                     const wchar_t* context2, const wchar_t* context3, const wchar_t* context4,
                                     const wchar_t* context5, const wchar_t* context6, const wchar_t* format,
                                     va_list* args) {
    if (const auto* list = find(key)) {
        for (yarv::LogTargetBase* target : *list) {
            target->writeWide(level, context1, context2, context3, context4, context5, context6, format, args, 0);
        }
    }
}

// Returns a copy, so later additions and removals do not disturb the caller's iteration.
std::vector<yarv::LogTargetBase*> LogTargetRegistry::targetsOf(const std::wstring& key) const {
    const auto entry = targets_.find(key);
    return entry == targets_.end() ? std::vector<yarv::LogTargetBase*>() : entry->second;
}

LogTargetRegistry* getLogTargetRegistry() { return platform::ProcessWide<LogTargetRegistry>::get(); }
