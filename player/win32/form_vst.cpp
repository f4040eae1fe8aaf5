/*
 * Hosts one VST plug-in for the player in a window: a menu loads and closes it, imports and
 * exports .fxp presets, enables or disables it, and lists its programs. An 18 ms timer keeps the
 * editor idle-processing. The behaviour lives in TVstWindowController, which drives the plug-in
 * through TVstItemSlot and shows its state through TForm4's view methods. TVstItemSlot works on
 * item 0 of the engine's global host, and hands the audio pass a pass item kept in a
 * function-local static, published through PassState.VstPassItem. Because the controller holds
 * references to the slot and the flags, they are made before it and freed after it.
 */
#include "player/win32/form_vst.h"

#include <windows.h>

#include <stdexcept>

#include "player/core/render_passes.h"
#include "player/win32/ansi_text.h"
#include "player/win32/form_main.h"
#include "tav/engine/globals.h"
#include "tav/engine/output_pump.h"
#include "tav/vst/vst_common.h"
#include "tav/vst/vst_host.h"
#include "tav/vst/vst_pass_item.h"

namespace tav::player {

namespace {

// A text of the plug-in interface (system code page) as UTF-8.
std::string FromPlugIn(const std::string& text) { return Narrow(AnsiToWide(text)); }

// The engine's pass drives this item; it lives until the pass lets it go,
// which may be after the window is gone: the host, freed last, switches the
// pass off before its items go (PassEndsWithHost).
std::unique_ptr<vst::TVstPlugInPassItem>& PassItem() {
  // A function-local static, so it outlives the window; AttachPass replaces it, so there is one
  // item at a time.
  static std::unique_ptr<vst::TVstPlugInPassItem> item;
  return item;
}

// Switches the pass off, waits for a block inside the plug-in and lets the
// item go. GUI thread.
bool DetachPass() {
  // Order matters: clear the flag so no new block starts, wait out the one in flight, unpublish
  // the pointer, then free. Freeing earlier could free the item under the audio thread.
  engine::PassState.VstActive.store(0);
  // A failed wait leaves the item published and alive; callers see false.
  if (!engine::WaitForVstPassIdle()) return false;
  engine::PassState.VstPassItem.store(nullptr);
  PassItem().reset();
  return true;
}

// Registered as the host's OnDestroy by AttachPass; the result is ignored, as the host is going
// anyway.
void PassEndsWithHost(vst::TVstHost&) { DetachPass(); }

}  // namespace

// Item 0 of the player's VST host (the engine's global, made by the main
// window before this window exists).
class TVstItemSlot final : public IVstPlugInSlot {
 public:
  explicit TVstItemSlot(TForm4& form) : form_(form) {}
  ~TVstItemSlot() override {
    // The size callback captures this slot, so it is unhooked before the slot goes.
    if (vst::TVstPlugIn* item = Item()) item->OnAudioMasterSizeWindow = nullptr;
  }

  void Open(const std::string& path) override {
    if (!Host()) throw vst::TVstError("VST插件加载错误!");
    vst::TVstPlugIns& items = Host()->VstPlugIns();
    // The new plug-in is appended. If a host already holds one, it lands at index 1, while Item()
    // still means index 0.
    vst::TVstPlugIn& item = items.Add();
    try {
      item.SetDLLFileName(Widen(path));
      item.SetActive(true);
    } catch (...) {
      // On a failed load the entry just added is removed and the error passed on. Example: one
      // item, Add makes two, index 1 is deleted.
      items.Delete(items.Count() - 1);
      throw;
    }
    // Editor resize requests go to this window's controller, which answers them.
    item.OnAudioMasterSizeWindow = [this](vst::TVstPlugIn&, int32_t width, int32_t height) {
      return form_.Controller().EditorSizeRequest(width, height);
    };
  }
  void Discard() override {
    // Removes only the newest entry, and only when there are at least two, so item 0 is never
    // discarded here.
    if (!Host() || Host()->VstPlugIns().Count() < 2) return;
    vst::TVstPlugIns& items = Host()->VstPlugIns();
    vst::TVstPlugIn& item = items.Items(items.Count() - 1);
    item.OnAudioMasterSizeWindow = nullptr;
    item.SetActive(false);
    item.Close();
    items.Delete(items.Count() - 1);
  }
  bool IsOpen() override { return Item() && Item()->Active(); }
  void AttachPass() override {
    // Expects a host with an item 0; it does not check for either.
    PassItem() = std::make_unique<vst::TVstPlugInPassItem>(*Item());
    engine::PassState.VstPassItem.store(PassItem().get());
    Host()->OnDestroy = &PassEndsWithHost;
  }
  void LoadPreset(const std::string& file) override { Item()->LoadPresetFromFile(Widen(file)); }
  void SavePreset(const std::string& file) override { Item()->SavePresetToFile(Widen(file)); }
  unsigned EditOpen() override {
    Item()->EditOpen(form_.Handle());
    // The fault that EditOpen recorded; the controller decides what a nonzero value means.
    return Item()->EditOpenFault();
  }
  void EditGetRect(TVstEditorRect& rect) override {
    // Fields are copied by name both ways, so the order of the two rectangle types need not match.
    vst::ERect r{rect.top, rect.left, rect.bottom, rect.right};
    Item()->EditGetRect(r);
    rect = {r.top, r.left, r.bottom, r.right};
  }
  std::string VendorString() override { return FromPlugIn(Item()->VendorString()); }
  std::string EffectName() override { return FromPlugIn(Item()->GetEffectName()); }
  int32_t NumPrograms() override { return Item()->numPrograms(); }
  void SetProgram(int32_t program) override { Item()->SetProgramNr(program); }
  std::string ProgramName() override { return FromPlugIn(Item()->ProgramName()); }
  void SetTempo(double tempo) override { Host()->VstTimeInfo().SetTempo(tempo); }
  void Idle() override {
    if (vst::TVstPlugIn* item = Item()) {
      item->Idle();
      item->EditIdle();
    }
  }
  void CloseEditor() override {
    if (vst::TVstPlugIn* item = Item()) item->CloseEditor();
  }
  void Release() override {
    // If the pass cannot be detached, nothing is released and the plug-in stays open.
    if (!DetachPass()) return;
    vst::TVstPlugIn* item = Item();
    if (!item) return;
    item->OnAudioMasterSizeWindow = nullptr;
    // Switched off and its editor closed before the plug-in closes and item 0 is deleted.
    item->SetActive(false);
    item->CloseEditor();
    item->Close();
    Host()->VstPlugIns().Delete(0);
  }
  bool ChangeSampleRate(float rate) override { return Host() && Host()->ChangeSampleRate(rate); }
  // 0 when no pass item is attached.
  unsigned PassFault() override { return PassItem() ? PassItem()->Fault() : 0; }

 private:
  static vst::TVstHost* Host() { return engine::PassState.VstHost; }
  static vst::TVstPlugIn* Item() {
    // Null when there is no host or the host has no plug-in, so callers that check can run with
    // nothing loaded.
    return Host() && Host()->VstPlugIns().Count() > 0 ? &Host()->Items(0) : nullptr;
  }
  TForm4& form_;
};

TForm4::TForm4(ISettingsStore* settings) : settings_(settings) {
  TForm::SetCaption(Widen(kVstEmptyCaption));
  SetBorderStyle(bsSingle);
  SetBorderIcons(biSystemMenu | biMinimize);
  SetColor(cl3DDkShadow);
  // The plug-in's editor takes its own keys (Tab, arrows, Enter, Esc).
  ForeignChildKeys = true;

  VSTTop = MainMenu1.Items.Add(L"VST插件");
  VSTLoad = VSTTop->Add(L"加载VST插件..", [this](TObject* s) { VSTLoadClick(s); });
  VSTUn = VSTTop->Add(L"关闭VST插件", [this](TObject* s) { VSTUnClick(s); });
  not0 = VSTTop->Add(L"-");
  muLoadfxp = VSTTop->Add(L"导入参数文件..", [this](TObject* s) { muLoadfxpClick(s); });
  muSavefxp = VSTTop->Add(L"导出参数文件..", [this](TObject* s) { muSavefxpClick(s); });
  not1 = VSTTop->Add(L"-");
  VSTEna = VSTTop->Add(L"启用", [this](TObject* s) { VSTEnaClick(s); });
  // Starts enabled; VSTEnaClick toggles this check before the controller reads it.
  VSTEna->SetChecked(true);
  VstProg = MainMenu1.Items.Add(L"效果预置");
  SetMenu(&MainMenu1);
  SetClientSize(kVstEmptyClientWidth, kVstEmptyClientHeight);
  SetBounds(kVstDesignLeft, kVstDesignTop, Width(), Height());

  VSTDialog.Filter = L"VST音效插件(*.dll)|*.dll|所有文件(*.*)|*.*";
  // Off until the controller switches it through SetIdleTimer.
  Timer1.SetInterval(18);
  Timer1.SetEnabled(false);
  Timer1.OnTimer = [this](TObject* s) { Timer1Timer(s); };

  slot_ = std::make_unique<TVstItemSlot>(*this);
  flags_ = std::make_unique<TEnginePassFlags>();
  // The controller keeps references to *slot_ and *flags_, so both must exist first.
  controller_ = std::make_unique<TVstWindowController>(*slot_, *flags_, static_cast<IVstWindowView&>(*this), Narrow(ProgramFolder()));

  OnCreate = [this](TObject*) { FormCreate(); };
  OnDestroy = [this](TObject*) { FormDestroy(); };
  // Records whether the window is shown, so FormCreate can restore it on the next run.
  OnShow = [this](TObject*) { controller_->WriteVisible(settings_, Visible()); };
  OnClose = [this](TObject*, TCloseAction&) { controller_->WriteVisible(settings_, false); };
}

TForm4::~TForm4() {
  Timer1.SetEnabled(false);
  // The timer is stopped first so no tick reaches a half-destroyed controller; the controller goes
  // before the slot it refers to.
  controller_.reset();
  slot_.reset();
}

void TForm4::FormCreate() {
  // Restores the saved position and visibility; the size stays as the controller set it.
  const TVstWindowController::TPlace place = controller_->FormCreate(settings_);
  SetBounds(place.Left, place.Top, Width(), Height());
  if (place.Visible) Show();
}

void TForm4::FormDestroy() {
  Timer1.SetEnabled(false);
  // Saves the position while the window still has it.
  controller_->FormDestroy(settings_, Left(), Top());
}

void TForm4::LoadFVst(const std::string& path) { controller_->LoadFVst(path); }

void TForm4::VSTLoadClick(TObject*) {
  VSTDialog.Title = L"加载VST插件";
  VSTDialog.FileName.clear();
  VSTDialog.Owner = Handle();
  if (!VSTDialog.Execute()) return;
  LoadFVst(Narrow(VSTDialog.FileName));
}

void TForm4::VSTUnClick(TObject*) { controller_->VSTUnClick(); }

void TForm4::muLoadfxpClick(TObject*) {
  if (!controller_->CanUseFxp()) return;
  Openfxp.Title = L"导入...";
  Openfxp.Filter = L"参数文件(*.fxp)|*.fxp|所有文件(*.*)|*.*";
  Openfxp.Owner = Handle();
  if (!Openfxp.Execute()) return;
  controller_->ImportFxp(Narrow(Openfxp.FileName));
}

void TForm4::muSavefxpClick(TObject*) {
  if (!controller_->CanUseFxp()) return;
  Savefxp.Title = L"导出...";
  Savefxp.Filter = L"参数文件(*.fxp)|*.fxp";
  // No default extension, so the dialog adds none; the controller gets the name as typed.
  Savefxp.DefaultExt.clear();
  // ".fxp" is added after the dialog: a prompt there would ask about
  // another name than the one written.
  Savefxp.Options = ofHideReadOnly | ofPathMustExist;
  Savefxp.Owner = Handle();
  if (!Savefxp.Execute()) return;
  controller_->ExportFxp(Narrow(Savefxp.FileName));
}

void TForm4::VSTEnaClick(TObject*) {
  // The check is flipped first, because the controller reads the new state through EnabledChecked.
  VSTEna->SetChecked(!VSTEna->Checked());
  controller_->VSTEnaClick();
}

void TForm4::N_Click(TObject* sender) {
  // The program number is the clicked entry's position in the preset menu, which AddProgram fills
  // in program order.
  controller_->ProgramClick(VstProg->IndexOf(static_cast<TMenuItem*>(sender)));
}

void TForm4::Timer1Timer(TObject*) { controller_->Timer1Timer(); }

void TForm4::StreamStarting() {
  const DWORD rate = engine::StreamState.ChannelInfo.freq;
  // A rate of 0 means no channel information yet; the plug-in keeps its current rate.
  if (rate == 0) return;
  // A render running through the plug-in keeps its own rate to its end.
  if (TEngineRenderLock::DeferStreamRate(float(rate))) return;
  controller_->StreamStarting(float(rate));
}

// --- what the controller shows --------------------------------------------------

void TForm4::SetCaption(const std::string& utf8) { TForm::SetCaption(Widen(utf8)); }

void TForm4::SetClientSize(int width, int height) { TForm::SetClientSize(width, height); }

void TForm4::ClearPrograms() { VstProg->Clear(); }

void TForm4::AddProgram(const std::string& utf8) {
  VstProg->Add(Widen(utf8), [this](TObject* s) { N_Click(s); });
}

int TForm4::ProgramItemCount() { return VstProg->Count(); }

void TForm4::SetProgramChecked(int index, bool checked) { VstProg->Items(index)->SetChecked(checked); }

bool TForm4::EnabledChecked() { return VSTEna->Checked(); }

void TForm4::SetEnabledChecked(bool checked) { VSTEna->SetChecked(checked); }

void TForm4::SetIdleTimer(bool on) { Timer1.SetEnabled(on); }

bool TForm4::FileExists(const std::string& path) {
  const DWORD a = GetFileAttributesW(Widen(path).c_str());
  // A folder of that name does not count as a file.
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

void TForm4::EnsureFolder(const std::string& path) {
  const std::wstring folder = Widen(path);
  // CreateDirectoryW also fails when the folder exists; then an existing folder is accepted, and a
  // file of that name or any other failure throws.
  if (CreateDirectoryW(folder.c_str(), nullptr)) return;
  const DWORD a = GetFileAttributesW(folder.c_str());
  if (a == INVALID_FILE_ATTRIBUTES || !(a & FILE_ATTRIBUTE_DIRECTORY))
    throw std::runtime_error("cannot create the folder " + path);
}

void TForm4::ShowError(const std::string& utf8) {
  Application().ShowException(std::make_exception_ptr(std::runtime_error(utf8)));
}

}  // namespace tav::player
