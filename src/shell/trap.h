#pragma once
// The recovery action in force (App::trap): the step the loop runs in place
// of the next one when a step fails with a recoverable failure
// (base/failure.h). It holds across steps until another is named: the main
// list, for one, runs under the recovery its entry step named.
#include "shell/app.h"
#include "shell/steps.h"

namespace tavlik {

// Names the recovery for the work that follows.
inline void OnFailure(App& app, Step recovery) { app.trap = recovery; }

// A recovery for a part of a step: the one in force before comes back when
// the scope ends, however it ends. Without a step named it only keeps the
// one in force against what the part names itself.
class [[nodiscard]] TrapScope {
 public:
  explicit TrapScope(App& app) : app_(app), before_(app.trap) {}
  TrapScope(App& app, Step recovery) : TrapScope(app) { OnFailure(app, recovery); }
  ~TrapScope() { app_.trap = before_; }
  TrapScope(const TrapScope&) = delete;
  TrapScope& operator=(const TrapScope&) = delete;

 private:
  App& app_;
  Step before_;
};

}  // namespace tavlik
