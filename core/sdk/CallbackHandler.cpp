/*
 * Runs the stored member operation on its target when the entry's kind matches the call, and
 * reports by its return value whether it ran.
 */
#include "core/sdk/CallbackHandler.h"

#include "core/sdk/PlatformInterface.h"

namespace SdkKit {

bool CallbackHandler::callResult(int code, const std::string& message) const {
    if (m_kind != Kind::Result || !m_target || !m_result) return false;
    (m_target->*m_result)(code, message);
    return true;
}

bool CallbackHandler::callQuestion(const std::string& first, const std::string& second, std::string* answer) const {
    if (m_kind != Kind::Question || !m_target || !m_question) return false;
    std::string result = (m_target->*m_question)(first, second);
    // With a null answer the question has still been asked; just its text is dropped.
    if (answer) *answer = std::move(result);
    return true;
}

bool CallbackHandler::callNotice(const std::string& first, const std::string& second) const {
    if (m_kind != Kind::Notice || !m_target || !m_notice) return false;
    (m_target->*m_notice)(first, second);
    return true;
}

}  // namespace SdkKit
