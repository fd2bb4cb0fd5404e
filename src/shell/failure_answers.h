#pragma once
// The failures the program answers in a way of their own, whatever recovery
// is in force: a save that another program held up until it gave up, and a
// symbolic link that is not followed.
#include <optional>

#include "base/failure.h"
#include "shell/steps.h"

namespace tavlik {

struct App;

// The step that answers failure (its text kept in App::failureNotice), or
// none for a plain failure, which the recovery in force answers.
std::optional<Step> AnswerOfItsOwn(App& app, const Recoverable& failure);

}  // namespace tavlik
