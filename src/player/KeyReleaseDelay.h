#pragma once
// Without detectable auto-repeat (asked for when the player window is
// created), X11 repeats a held key as pairs of a release and a press carrying
// the same time stamp. A release is therefore acted on only once the event
// queue is empty (a chore): when the press of such a pair arrives first, the
// release was a repetition and is dropped. So a held arrow seeks once, when
// it really goes up, and a held accelerator key fires once.
//
// GUI thread only. The player window owns one and is its receiver.

#include <fx.h>

/// Acts on a key release once it is known to be real.
class KeyReleaseReceiver {
 public:
  /// May close (and so delete) the window that owns the delay.
  virtual void onRealKeyRelease(FX::FXEvent& event) = 0;

 protected:
  ~KeyReleaseReceiver() = default;
};

class KeyReleaseDelay : public FX::FXObject {
  FXDECLARE(KeyReleaseDelay)
 public:
  enum { ID_DELIVER = 1 };
  KeyReleaseDelay() = default;
  KeyReleaseDelay(FX::FXApp* app, KeyReleaseReceiver& receiver) : app_(app), receiver_(&receiver) {}
  /// Forgets a release still held back (its window is going away).
  ~KeyReleaseDelay() override;

  long onDeliver(FX::FXObject*, FX::FXSelector, void*);
  /// Holds `event` back until the event queue is empty; a release already
  /// held back is delivered first.
  void hold(const FX::FXEvent& event);
  /// True (and the held release forgotten) when `press` repeats it.
  bool dropRepeated(const FX::FXEvent& press);

 private:
  /// Hands the held release to the receiver. Touches nothing of this object
  /// afterwards: the receiver may have deleted it.
  void deliver();

  FX::FXApp* app_ = nullptr;
  KeyReleaseReceiver* receiver_ = nullptr;
  FX::FXEvent event_;
  bool pending_ = false;
};
