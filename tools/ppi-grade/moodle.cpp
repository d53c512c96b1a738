#include "moodle.h"

#include <algorithm>

#include "submission.h"

namespace PpiGrade {
namespace {

constexpr std::string_view MoodleMark = "_assignsubmission_";

bool IsDigits(std::string_view text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

} // namespace

Student StudentOf(const std::string& path)
{
    const std::string own = SubmissionName(path);
    const auto mark = own.find(MoodleMark);
    if (mark == std::string::npos)
        return {own, {}};
    const std::string_view before = std::string_view(own).substr(0, mark);
    const auto underscore = before.rfind('_');
    if (underscore == std::string_view::npos || underscore == 0 || !IsDigits(before.substr(underscore + 1)))
        return {own, {}};
    return {std::string(before.substr(0, underscore)), std::string(before.substr(underscore + 1))};
}

} // namespace PpiGrade
