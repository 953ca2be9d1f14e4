#include "app/picture_decoder.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <memory>
#include <string>

#include "decoder/decoded_graphic.h"
#include "decoder/decoder_client.h"
#include "tools/font_places.h"
#include "ui/application.h"

namespace {

std::unique_ptr<decoder::TDecoderClient> decoderClient;
std::unique_ptr<QSocketNotifier> idleWatch;

// PELORIM_DECODER is the decoder's path relative to the program's folder.
std::string DecoderPath() {
    std::string path = ExecutablePath();
    path.erase(path.rfind('/') + 1);
    return path + PELORIM_DECODER;
}

void DecoderLostWhileIdle() {
    if (!decoderClient)
        return;
    if (const std::optional<std::string> reason = decoderClient->CheckWhileIdle())
        if (Application)
            Application->ShowException(decoder::EDecoderLost(*reason));
}

void Watch(int socket) {
    idleWatch.reset();
    if (socket < 0)
        return;
    idleWatch = std::make_unique<QSocketNotifier>(socket, QSocketNotifier::Read);
    // Queued: the notifier may not be replaced while it is telling.
    QObject::connect(
        idleWatch.get(), &QSocketNotifier::activated, idleWatch.get(), [] { DecoderLostWhileIdle(); },
        Qt::QueuedConnection);
}

} // namespace

void LaunchPictureDecoder() {
    if (decoderClient)
        return;
    decoderClient = std::make_unique<decoder::TDecoderClient>(DecoderPath());
    decoder::TDecoderClient::SetInstance(decoderClient.get());
    decoderClient->Start();
}

void StartPictureDecoder() {
    LaunchPictureDecoder();
    // A paint cannot run the loop: it waits as a paint always has.
    decoderClient->SetWaitHook([] {
        if (!TApplication::Painting())
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        return !(Application && Application->Terminated());
    });
    decoderClient->SetSocketWatch(Watch);
    // The display's settings are known by now, and the font configuration
    // is read (the application object reads it as it starts).
    decoderClient->SendSettings(FontConfigurationPlaces(true));
    decoder::ReadPictureFilesThroughDecoder();
}

void StopPictureDecoder() {
    decoder::TDecoderClient::SetInstance(nullptr);
    decoderClient.reset();
    idleWatch.reset();
}
