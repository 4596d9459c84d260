// Timer-driven frame animations of a control. A control that animates
// derives from CUIAnimation next to its control base, attaches itself in its
// constructor and overrides the step, start and stop hooks; its DoEvent hands
// every timer event (UIEVENT_TIMER) to OnAnimationElapse with the timer id.
//
// Each animation is a job with an integer id, which is also the id of the
// owner's control timer (CPaintManagerUI::SetTimer). A job of N total frames
// delivers N + 1 steps, frames 0 to N, one per timer period: the start hook
// runs before the step of frame 0 (first loop true only the first time), the
// stop hook right after the step of frame N; then a looping job starts over
// at frame 0 and any other job kills its timer and goes.
//
// Hooks may stop or start jobs, their own included: the tick looks its job
// up again after every hook and leaves alone a job that was stopped, or
// stopped and started afresh under the same id, while the hook ran.
//
// Jobs still running when the object goes are not stopped here: the owning
// control stops them (StopAnimation(0)) while its manager exists, or lets
// the manager drop its timers together with the control.
//
// Threads: the UI thread of the owner's window only; no locks.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

namespace DuiLib {

class CControlUI;

class IUIAnimation {
 public:
  virtual ~IUIAnimation() = default;
  virtual bool StartAnimation(int interval, int total_frames, int id, bool loop) = 0;
  // id 0 stops every job.
  virtual void StopAnimation(int id) = 0;
  virtual bool IsAnimationRunning(int id) = 0;
  virtual int GetCurrentFrame(int id) = 0;
  virtual bool SetCurrentFrame(int frame, int id) = 0;
  virtual void OnAnimationStep(int total_frames, int current_frame, int id) = 0;
  virtual void OnAnimationStart(int id, bool first_loop) = 0;
  virtual void OnAnimationStop(int id) = 0;
  virtual void OnAnimationElapse(int id) = 0;
};

class CUIAnimation : public IUIAnimation {
 public:
  struct AnimationJob {
    int id = 0;
    int interval = 0;
    int total_frames = 0;
    int current_frame = 0;
    bool loop = false;
    bool first_loop = true;
    std::uint64_t serial = 0;  // tells a restarted job from the one a hook saw
  };

  CUIAnimation();
  ~CUIAnimation() override;
  CUIAnimation(const CUIAnimation&) = delete;
  CUIAnimation& operator=(const CUIAnimation&) = delete;

  // The control whose paint manager runs the jobs' timers.
  void Attach(CControlUI* owner) { owner_ = owner; }

  // False, changing nothing, for a running id, an interval or a total below
  // 1, no owner (or an owner without a manager), or a timer the manager
  // refuses.
  bool StartAnimation(int interval, int total_frames, int id, bool loop) override;
  void StopAnimation(int id) override;
  bool IsAnimationRunning(int id) override;
  // -1 without a job of this id.
  int GetCurrentFrame(int id) override;
  // The frame the next tick delivers: 0 to the total frames.
  bool SetCurrentFrame(int frame, int id) override;
  void OnAnimationStep(int /*total_frames*/, int /*current_frame*/, int /*id*/) override {}
  void OnAnimationStart(int /*id*/, bool /*first_loop*/) override {}
  void OnAnimationStop(int /*id*/) override {}
  void OnAnimationElapse(int id) override;

 protected:
  // The job of this id, or null; the search runs in start order.
  AnimationJob* FindAnimation(int id);

 private:
  // The job of this id when it is still the one of that serial.
  AnimationJob* FindLive(int id, std::uint64_t serial);
  void Remove(int id);
  bool HasTimers() const;

  CControlUI* owner_ = nullptr;
  std::vector<std::unique_ptr<AnimationJob>> jobs_;
  std::uint64_t next_serial_ = 1;
};

}  // namespace DuiLib
