#pragma once
// The picture dialog's picture pane: the selected file's size and picture,
// read through a picture holder of its own (the same registry and readers as
// the main window), and the Preview window that shows it larger.
#include <QDateTime>
#include <QDialog>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class QFileDialog;
class QLabel;
class QToolButton;
class TControl;
class TImage;
class TPanel;
class TPicture;

// A Qt widget that keeps one control filling it, so that controls laid out
// by their own bounds can sit in a Qt layout.
class ControlHost : public QWidget {
  public:
    ControlHost(TControl* control, QWidget* parent);

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    TControl* FControl;
};

class TPicturePane : public QWidget {
  public:
    // Limits that keep the dialog responsive on huge files: a larger file is
    // not read at all, and a picture of more pixels shows only its size
    // (reading a header is quick; decoding is not: a 36-megapixel JPEG takes
    // well over a second, a 6000 x 4000 camera picture still previews).
    static constexpr std::int64_t MaxFileBytes = std::int64_t{64} << 20;
    static constexpr std::int64_t MaxPixels = 25'000'000;

    explicit TPicturePane(QWidget* parent = nullptr);
    ~TPicturePane() override;

    // Shows the file the selection names; whatever cannot be shown leaves
    // "(None)". The file the pane shows already, unchanged, is not read again.
    void ShowFile(const QString& path);
    // The modal Preview window over the pane's picture.
    void ShowPreview();

    TPicture* Picture() const;
    TImage* Image() const { return FImage.get(); }
    QLabel* CaptionLine() const { return FCaption; }
    QToolButton* PreviewButton() const { return FPreviewButton; }
    // What the picture area says in place of a picture, or nothing.
    const std::string& Notice() const;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void ShowNone();
    void SetNotice(int ident);
    // Draws the picture once away from any paint: a picture that decodes on
    // first draw shows its progress then, and a failure is found here
    // instead of in a paint.
    bool DrawsWithoutFailing();

    // The file shown and what it was when it was read.
    struct ShownFile {
        QString Path;
        QDateTime Modified;
        qint64 Size = -1;
        bool operator==(const ShownFile&) const = default;
    };

    std::unique_ptr<TPanel> FPanel;
    std::unique_ptr<TImage> FImage;
    std::optional<ShownFile> FShown;
    QLabel* FCaption;
    QToolButton* FPreviewButton;
};

// Puts a picture pane at the right of the dialog's file list and keeps it
// showing the selected file, whether a click or a typed name selected it.
TPicturePane* AttachPicturePane(QFileDialog& dialog);

// The client size of the Preview window: the picture plus a 5-pixel border
// on each side, at most three quarters of the monitor each way.
QSize PreviewClientSize(int pictureWidth, int pictureHeight, QSize monitor);

class TPreviewWindow : public QDialog {
  public:
    TPreviewWindow(TPicture& picture, QWidget* parent);
    ~TPreviewWindow() override;

    TImage* Image() const { return FImage.get(); }

  private:
    std::unique_ptr<TPanel> FPanel;
    std::unique_ptr<TImage> FImage;
};
