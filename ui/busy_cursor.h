#pragma once
// The wait cursor over the program's windows while slow work (reading a
// picture, decoding it for its first paint) holds the user-interface thread.

class TBusyCursor {
  public:
    // Shows the wait cursor at once; a quick job ends before the screen shows
    // it, so it is seen only when the job lasts. Nested uses share one cursor.
    TBusyCursor();
    ~TBusyCursor();
    TBusyCursor(const TBusyCursor&) = delete;
    TBusyCursor& operator=(const TBusyCursor&) = delete;
};
