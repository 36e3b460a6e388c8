#pragma once
// One entry of the Java callback map: an object (the platform interface that
// registered it) and one of its member operations, of one of three kinds:
// a result (code, message); a question (text, text) -> text; a notice
// (text, text). Copyable; calling an entry of another kind does nothing and
// answers false.
#include <string>

namespace SdkKit {

class PlatformInterface;

class CallbackHandler {
public:
    typedef void (PlatformInterface::*ResultFn)(int code, const std::string& message);
    typedef std::string (PlatformInterface::*QuestionFn)(const std::string& first, const std::string& second);
    typedef void (PlatformInterface::*NoticeFn)(const std::string& first, const std::string& second);

    enum class Kind { None, Result, Question, Notice };

    CallbackHandler() {}
    CallbackHandler(PlatformInterface* target, ResultFn fn) : m_target(target), m_kind(Kind::Result), m_result(fn) {}
    CallbackHandler(PlatformInterface* target, QuestionFn fn)
        : m_target(target), m_kind(Kind::Question), m_question(fn) {}
    CallbackHandler(PlatformInterface* target, NoticeFn fn) : m_target(target), m_kind(Kind::Notice), m_notice(fn) {}

    Kind kind() const { return m_kind; }
    PlatformInterface* target() const { return m_target; }

    bool callResult(int code, const std::string& message) const;
    bool callQuestion(const std::string& first, const std::string& second, std::string* answer) const;
    bool callNotice(const std::string& first, const std::string& second) const;

private:
    PlatformInterface* m_target = nullptr;
    Kind m_kind = Kind::None;
    ResultFn m_result = nullptr;
    QuestionFn m_question = nullptr;
    NoticeFn m_notice = nullptr;
};

}  // namespace SdkKit
