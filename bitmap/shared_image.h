#pragma once
// The counted store behind every picture that can share its data: assigning a
// picture shares the store, and the first change gives the changer its own copy.

class TSharedImage {
  public:
    virtual ~TSharedImage() = default;
    TSharedImage() = default;
    TSharedImage(const TSharedImage&) = delete;
    TSharedImage& operator=(const TSharedImage&) = delete;

    int RefCount() const { return FRefCount; }
    void Reference() { ++FRefCount; }
    // Drops one reference; the last one frees the handles and the store.
    static void Release(TSharedImage* image) {
        if (image == nullptr)
            return;
        if (--image->FRefCount <= 0) {
            image->FreeHandle();
            delete image;
        }
    }

  protected:
    // Releases the platform handles of the image.
    virtual void FreeHandle() = 0;

  private:
    int FRefCount = 0;
};
