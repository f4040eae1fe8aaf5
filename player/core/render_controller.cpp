/*
 * Runs the render window and the segment window. TRenderController allows one TWavRender at a
 * time: ConvertToWav sets the window to its running state, takes the plug-in lock when the job
 * asks for effects, runs the render with a TProgress that shows percentages and reads the cancel
 * flag, then releases the lock and shows a closing status and button chosen by the outcome. Refuse
 * shares the Busy answer of AnswerBusy. TSegmentController remembers the stream it was shown for
 * and refuses edits and saves once that stream is no longer the open one.
 */
#include "player/core/render_controller.h"

namespace tav::player {

std::string RenderPercentText(int32_t percent) {
  // For example, 37 gives "正在转换:37%".
  return kRenderRunningPrefix + std::to_string(percent) + "%";
}

// The render's view of the window while it runs.
class TRenderController::TProgress final : public IRenderProgress {
 public:
  explicit TProgress(TRenderController& owner) : owner_(owner) {}
  void ProcessMessages() override { owner_.view_.ProcessMessages(); }
  // "中断", closing the window and the end of the program all cancel.
  bool CancelRequested() override { return owner_.cancel_ || owner_.view_.ProgramEnding(); }
  void ShowPercent(int32_t percent) override {
    owner_.view_.SetProgress(percent);
    owner_.view_.SetStatus(RenderPercentText(percent));
  }
  void Starting(const TWavFormat& format) override {
    // locked_ is set only when the job had effects and Acquire succeeded, so a render without a
    // pass never changes the plug-in's rate.
    if (owner_.locked_) owner_.lock_.RenderRate(format.rate);
  }
  void Finishing() override { owner_.view_.SetStatus(kRenderFinishing); }

 private:
  TRenderController& owner_;
};

TRenderOutcome TRenderController::ConvertToWav(const TRenderJob& job, IRenderSource& source, IRenderSink& sink,
                                               const TRenderPasses& passes) {
  TRenderOutcome outcome;
  // A second call while a render runs returns before cancel_, the button and the progress are
  // reset, so the running render is left untouched.
  if (AnswerBusy(outcome)) return outcome;
  cancel_ = false;
  button_ = kRenderCancel;
  view_.SetButtonCaption(button_);
  view_.SetProgress(0);
  view_.SetStatus(RenderPercentText(0));
  view_.ShowForward();

  // The plug-ins are the render's alone while it runs; a render without a
  // pass leaves them to playback.
  const TRenderJob copy = job;
  // Cleared first so that Starting and the releases below see only this render's lock.
  locked_ = false;
  if (copy.effects) {
    if (!lock_.Acquire()) {
      view_.Warn(kRenderPlugInBusy);
      outcome.end = TRenderEnd::Busy;
      Finish(kRenderFailed);
      return outcome;
    }
    locked_ = true;
  }
  TProgress progress(*this);
  try {
    outcome = render_.Run(copy, source, sink, passes, progress);
  } catch (...) {
    // Run keeps its own failures; whatever else went wrong, the live path
    // gets its plug-ins back.
    if (locked_) lock_.Release();
    // Cleared so that a later render cannot release a lock it never took.
    locked_ = false;
    Finish(kRenderFailed);
    throw;
  }
  // Released before any warning box below, so the plug-ins return to playback while the user reads
  // it.
  if (locked_) lock_.Release();
  locked_ = false;

  switch (outcome.end) {
    case TRenderEnd::Done:
    case TRenderEnd::SourceEnded:
      Finish(kRenderFinished);
      break;
    case TRenderEnd::Cancelled:
      Finish(kRenderInterrupted);
      break;
    // The file still holds the part written before the limit, so the status says finished and only
    // the warning tells that it was cut.
    case TRenderEnd::SizeLimit:
      Finish(kRenderFinished);
      view_.Warn(kRenderSizeLimit);
      break;
    case TRenderEnd::SourceFailed:
      Finish(kRenderFailed);
      view_.Warn(kRenderSourceFailed);
      break;
    case TRenderEnd::TargetFailed:
    case TRenderEnd::WriteFailed:
      Finish(kRenderFailed);
      view_.ShowError(outcome.error);
      break;
    case TRenderEnd::Busy:
      break;
  }
  return outcome;
}

TRenderOutcome TRenderController::Refuse(const std::string& why) {
  TRenderOutcome outcome;
  if (AnswerBusy(outcome)) return outcome;
  view_.SetProgress(0);
  Finish(kRenderFailed);
  view_.ShowForward();
  view_.Warn(why);
  // A refusal answers as TargetFailed, with the same text that the warning showed as its error.
  outcome.end = TRenderEnd::TargetFailed;
  outcome.error = why;
  return outcome;
}

bool TRenderController::AnswerBusy(TRenderOutcome& outcome) {
  if (!Running()) return false;
  view_.ShowForward();
  outcome.end = TRenderEnd::Busy;
  return true;
}

void TRenderController::Finish(const char* status) {
  view_.SetStatus(status);
  // Button1Click tests button_: after Finish a click closes the window instead of cancelling.
  button_ = kRenderClose;
  view_.SetButtonCaption(button_);
}

void TRenderController::Button1Click() {
  if (button_ == kRenderCancel)
    cancel_ = true;
  else
    view_.CloseWindow();
}

void TRenderController::WindowClosing() {
  // cancel_ stays set until the next ConvertToWav resets it.
  if (Running()) cancel_ = true;
}

// --- the segment window ------------------------------------------------------

void TSegmentController::Shown() {
  // Remembered here; StreamChanged and StreamStillThere compare the engine's current stream with
  // it.
  stream_ = engine_.Stream();
  Refresh();
  view_.SetRadiosEnabled(choice_.RadiosEnabled());
}

void TSegmentController::StreamChanged() {
  if (engine_.Stream() != stream_) view_.HideWindow();
}

bool TSegmentController::StreamStillThere() {
  const uint32_t now = engine_.Stream();
  // Zero means no stream is open and is refused even when the window was shown with none.
  if (now != 0 && now == stream_) return true;
  view_.Warn(kOpenAFileFirst);
  view_.HideWindow();
  return false;
}

void TSegmentController::Refresh() {
  const TSegment r = engine_.Range();
  view_.ShowTimes(SegmentTimeText(engine_.BytesToSeconds(r.start)), SegmentTimeText(engine_.BytesToSeconds(r.end)),
                  SegmentLengthText(engine_.BytesToSeconds(r.end - r.start)));
}

// The rule edits the segment in place and returns a refusal text, empty when it accepts; the
// engine's range is written back only then.
void TSegmentController::SetEdge(std::string (*rule)(TSegment&, bool, int64_t)) {
  if (!StreamStillThere()) return;
  TSegment r = engine_.Range();
  // Slider tenths become seconds before bytes: 125 tenths is 12.5 seconds.
  const std::string refusal = rule(r, true, engine_.SecondsToBytes(engine_.SliderTenths() / 10.0));
  if (!refusal.empty()) {
    view_.Warn(refusal);
    return;
  }
  engine_.SetRange(r);
  Refresh();
}

void TSegmentController::PlugChecked(bool checked) {
  choice_.effects = checked;
  view_.SetRadiosEnabled(choice_.RadiosEnabled());
}

bool TSegmentController::Save(TRenderJob& job) {
  if (!StreamStillThere()) return false;
  const std::string refusal = SaveRefusal(engine_.OutActivity());
  if (!refusal.empty()) {
    view_.Warn(refusal);
    return false;
  }
  const TSegment r = engine_.Range();
  // The job takes the segment and the pass choice as they are at this moment.
  job = TRenderJob{r.start, r.end, choice_.effects, choice_.vst, choice_.dsp};
  return true;
}

}  // namespace tav::player
