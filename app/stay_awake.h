// While the bridge runs, the PC beside the machine must not fall asleep: nobody may be there to
// wake it, and the remote party would find the line dead. A continuous request of the main
// thread keeps the system awake until it is let go, and the display on too unless the settings
// say not: a display that turns off lets the screen saver lock the session (every copy of the
// grid then fails) and, on a PC with Modern Standby, can suspend the whole system. Holding twice
// asks once. Main thread only: the system ties the request to the thread.
#pragma once

class StayAwake {
  public:
    StayAwake() = default;
    ~StayAwake() { Release(); }
    StayAwake(const StayAwake&) = delete;
    StayAwake& operator=(const StayAwake&) = delete;

    // Whether Hold keeps the display on as well ("[Run] KeepDisplayOn", on unless 0); read at
    // the next Hold.
    void SetKeepDisplayOn(bool on) { keepDisplayOn_ = on; }
    bool KeepDisplayOn() const { return keepDisplayOn_; }
    void Hold();
    void Release();
    bool Held() const { return held_; }

  private:
    bool held_ = false;
    bool keepDisplayOn_ = true;
};
