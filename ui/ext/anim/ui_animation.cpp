/*
 * Runs CUIAnimation's frame jobs on timers of the owner's paint manager. StartAnimation sets a
 * timer and records a job with a fresh serial. Each timer tick enters OnAnimationElapse, which
 * calls the hooks and then finds its job again by id and serial. StopAnimation or the final frame
 * kills the timer and erases the job.
 */
#include "ui/ext/anim/ui_animation.h"

#include <algorithm>

#include "ui/core/control.h"
#include "ui/core/paint_manager.h"

namespace DuiLib {

CUIAnimation::CUIAnimation() = default;
CUIAnimation::~CUIAnimation() = default;

bool CUIAnimation::HasTimers() const { return owner_ && owner_->GetManager(); }

CUIAnimation::AnimationJob* CUIAnimation::FindAnimation(int id) {
  for (const auto& job : jobs_) {
    if (job->id == id) return job.get();
  }
  return nullptr;
}

CUIAnimation::AnimationJob* CUIAnimation::FindLive(int id, std::uint64_t serial) {
  AnimationJob* job = FindAnimation(id);
  return job && job->serial == serial ? job : nullptr;
}

void CUIAnimation::Remove(int id) {
  std::erase_if(jobs_, [id](const std::unique_ptr<AnimationJob>& job) { return job->id == id; });
}

bool CUIAnimation::StartAnimation(int interval, int total_frames, int id, bool loop) {
  // The timer is asked for before a job exists, so a refused timer leaves nothing recorded.
  if (FindAnimation(id) || interval < 1 || total_frames < 1 || !HasTimers()) return false;
  if (!owner_->GetManager()->SetTimer(owner_, static_cast<os::UINT>(id), static_cast<os::UINT>(interval))) {
    return false;
  }
  auto job = std::make_unique<AnimationJob>();
  job->id = id;
  job->interval = interval;
  job->total_frames = total_frames;
  job->loop = loop;
  // A fresh serial on every start lets a tick tell a job that a hook restarted under the same id
  // from the one it began with.
  job->serial = next_serial_++;
  jobs_.push_back(std::move(job));
  return true;
}

void CUIAnimation::StopAnimation(int id) {
  if (!owner_) return;
  CPaintManagerUI* manager = owner_->GetManager();
  // Id 0 kills the timer of every job and then clears them all; without a manager the jobs are
  // only dropped.
  if (id != 0) {
    if (!FindAnimation(id)) return;
    if (manager) manager->KillTimer(owner_, static_cast<os::UINT>(id));
    Remove(id);
    return;
  }
  for (const auto& job : jobs_) {
    if (manager) manager->KillTimer(owner_, static_cast<os::UINT>(job->id));
  }
  jobs_.clear();
}

bool CUIAnimation::IsAnimationRunning(int id) { return FindAnimation(id) != nullptr; }

int CUIAnimation::GetCurrentFrame(int id) {
  const AnimationJob* job = FindAnimation(id);
  return job ? job->current_frame : -1;
}

bool CUIAnimation::SetCurrentFrame(int frame, int id) {
  AnimationJob* job = FindAnimation(id);
  if (!job || frame < 0 || frame > job->total_frames) return false;
  job->current_frame = frame;
  return true;
}

void CUIAnimation::OnAnimationElapse(int id) {
  if (!owner_) return;
  AnimationJob* job = FindAnimation(id);
  if (!job) return;
  const std::uint64_t serial = job->serial;
  const int frame = job->current_frame;
  if (frame == 0) {
    const bool first = job->first_loop;
    OnAnimationStart(id, first);
    if (!(job = FindLive(id, serial))) return;
    job->first_loop = false;
  }
  OnAnimationStep(job->total_frames, frame, id);
  if (!(job = FindLive(id, serial))) return;
  // With a total of 15, the ticks of frames 0 to 14 advance the frame, and the tick of frame 15
  // runs the stop hook.
  if (frame < job->total_frames) {
    // A step hook that moved the frame chose the next one itself.
    if (job->current_frame == frame) job->current_frame = frame + 1;
    return;
  }
  OnAnimationStop(id);
  if (!(job = FindLive(id, serial))) return;
  if (job->loop) {
    // A looping job keeps its timer; first_loop is already false, so later start hooks get false.
    job->current_frame = 0;
    return;
  }
  if (CPaintManagerUI* manager = owner_->GetManager()) manager->KillTimer(owner_, static_cast<os::UINT>(id));
  Remove(id);
}

}  // namespace DuiLib
