// While the bridge runs, the PC beside the machine must not fall asleep: nobody may be there to
// wake it, and the remote party would find the line dead. A continuous request of the main
// thread keeps the system awake (not the display, which may turn off) until it is let go;
// holding twice asks once. Main thread only: the system ties the request to the thread.
#pragma once

class StayAwake {
  public:
    StayAwake() = default;
    ~StayAwake() { Release(); }
    StayAwake(const StayAwake&) = delete;
    StayAwake& operator=(const StayAwake&) = delete;

    void Hold();
    void Release();
    bool Held() const { return held_; }

  private:
    bool held_ = false;
};
