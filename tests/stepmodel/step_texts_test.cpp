// The texts built from a value: their blanks and forms are the program's own.
#include <gtest/gtest.h>

#include "step_texts.h"

using namespace vurn;

TEST(StepTexts, BuiltTextsKeepTheirBlanksAndForms) {
    struct Case {
        std::string built;
        std::string expected;
    };
    const Case cases[] = {
        {text::portOpenError("COM3"), "    Error opening port COM3 !    "},
        {text::portOpenError(""), "    Error opening port  !    "},
        {text::flashProgressCaption(45), "Flash programming 45% completed..."},
        {text::flashProgressCaption(0), "Flash programming 0% completed..."},
        {text::flashProgressTitle(7), "FlashVurn480 7%"},
        {text::windowCaption("1.25"), "VURN-480 module firmware update utility v.1.25"},
        // The caption takes at most ten characters of the version.
        {text::windowCaption("12345678901234"), "VURN-480 module firmware update utility v.1234567890"},
        {text::elapsedText(0), "00:00:00"},
        {text::elapsedText(3725), "01:02:05"},
        // Past a day the hours go on rather than wrap.
        {text::elapsedText(100 * 3600 + 59), "100:00:59"},
        // A clock set back does not show a negative time.
        {text::elapsedText(-5), "00:00:00"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.built, c.expected);
}

TEST(StepTexts, AbortQuestionJoinsItsLinesWithOneCarriageReturn) {
    const std::string_view question = text::kAbortQuestion;
    const std::size_t cr = question.find('\r');
    ASSERT_NE(cr, std::string_view::npos);
    EXPECT_EQ(question.substr(0, cr), "Are you sure to terminate programming ?");
    EXPECT_EQ(question.substr(cr + 1), text::kAbortWarning);
    EXPECT_EQ(question.find('\n'), std::string_view::npos);
}

// The Alt key letters both windows give their buttons.
TEST(StepTexts, AccessKeysAreTheLettersBothWindowsUse) {
    const std::pair<std::string_view, char> keys[] = {
        {text::kNext, 'N'}, {text::kAbort, 'A'}, {text::kStartAgain, 'S'}, {text::kLogButton, 'L'}};
    for (const auto& [caption, letter] : keys) {
        const std::size_t at = text::accessKeyAt(caption);
        ASSERT_LT(at, caption.size()) << caption;
        EXPECT_EQ(caption[at], letter) << caption;
    }
    EXPECT_EQ(text::accessKeyAt("Interrupted ! Next"), std::string_view::npos);
    EXPECT_EQ(text::accessKeyAt(""), std::string_view::npos);
}
