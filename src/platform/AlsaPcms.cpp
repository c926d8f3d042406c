/*
 * Lists the sound cards' PCMs by asking each card's control device through a small ALSA
 * configuration built in memory, and opens a PCM either from such an in-memory definition or by
 * name in the machine's configuration. OwnAlsaConfig turns configuration text into a tree that
 * lives only as long as one call. defaultUsable loads the machine's configuration and walks the
 * "default" PCM through followPcm, followPcmSlaves and followPcmReference. These recurse into
 * named or inline slaves and record in a PcmChain whether a jack plugin, or an hw card that is
 * absent, appears anywhere along the way. Each public entry point first installs a silent error
 * handler.
 */
#include "platform/AlsaPcms.h"

#include <QFileInfo>
#include <alsa/asoundlib.h>
#include <mutex>
#include <utility>

namespace {

// ALSA prints what fails while it probes straight to stderr; we report our own errors.
void quietAlsa(const char*, int, const char*, int, const char*, ...) { }

// std::call_once installs the handler a single time, even when several threads list or open PCMs
// at once; the handler then stays for the rest of the process.
void quietAlsaOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { snd_lib_error_set_handler(quietAlsa); });
}

// A configuration tree of our own, parsed from text; null when it does not parse.
struct OwnAlsaConfig {
    // Each failing step deletes the tree and resets top to null, so callers only need to test top;
    // once the buffer input has opened, it is closed whether the load succeeds or fails.
    explicit OwnAlsaConfig(const QByteArray& text)
    {
        snd_input_t* input = nullptr;
        if (snd_config_top(&top) < 0)
            return;
        if (snd_input_buffer_open(&input, text.constData(), text.size()) < 0) {
            snd_config_delete(std::exchange(top, nullptr));
            return;
        }
        if (snd_config_load(top, input) < 0)
            snd_config_delete(std::exchange(top, nullptr));
        snd_input_close(input);
    }
    ~OwnAlsaConfig()
    {
        if (top)
            snd_config_delete(top);
    }
    OwnAlsaConfig(const OwnAlsaConfig&) = delete;
    OwnAlsaConfig& operator=(const OwnAlsaConfig&) = delete;
    snd_config_t* top = nullptr;
};

// The result goes into AlsaPcm::definition in cards(), and open() parses it back with
// OwnAlsaConfig under the same fixed PCM name that cards() stores in pcmName.
QByteArray cardPcmDefinition(int card, int device)
{
    // `plug` converts our mono float samples to what the card takes; the rate stays the card's
    // own unless a stream asks otherwise (see AlsaAudioDevice).
    return QByteArrayLiteral("pcm.veltoro_card { type plug slave.pcm { type hw card ") + QByteArray::number(card)
        + QByteArrayLiteral(" device ") + QByteArray::number(device) + QByteArrayLiteral(" } }");
}

// A null pointer gives an empty string, which cards() reads as "no title yet"; other text is
// trimmed of surrounding white space.
QString alsaInfoText(const char* value) { return value ? QString::fromUtf8(value).trimmed() : QString(); }

// What a PCM definition of the machine's configuration leads to, through its slaves.
struct PcmChain {
    // Both flags only ever turn on: a jack type, or a missing card, found on any branch of the
    // chain marks the whole chain.
    bool jack = false;
    bool missingCard = false;
};

void followPcm(snd_config_t* root, snd_config_t* pcm, int depth, PcmChain& chain);

// A slave given by name ("hw:0", "dmix") or defined in place.
void followPcmReference(snd_config_t* root, snd_config_t* node, int depth, PcmChain& chain)
{
    // A compound node is an inline definition and is walked where it is; a string is looked up
    // among the pcm definitions, and the copy returned by snd_config_search_definition is deleted
    // after the walk.
    const char* name = nullptr;
    if (snd_config_get_type(node) == SND_CONFIG_TYPE_COMPOUND) {
        followPcm(root, node, depth, chain);
    } else if (snd_config_get_string(node, &name) >= 0 && name) {
        snd_config_t* definition = nullptr;
        if (snd_config_search_definition(root, "pcm", name, &definition) >= 0) {
            followPcm(root, definition, depth, chain);
            snd_config_delete(definition);
        }
    }
}

// Every member named "pcm" under a slave's part of the definition (slave.pcm, slaves.a.pcm,
// playback.pcm, capture.pcm).
void followPcmSlaves(snd_config_t* root, snd_config_t* part, int depth, int nesting, PcmChain& chain)
{
    // nesting counts the levels below a slave part that have no "pcm" member, so slaves.a.pcm is
    // found at nesting 1, and nothing deeper than 2 is searched. depth rises only when a pcm
    // reference is followed, so followPcm's limit bounds chains of named slaves, including
    // definitions that name each other in a loop.
    if (snd_config_get_type(part) != SND_CONFIG_TYPE_COMPOUND || nesting > 2)
        return;
    snd_config_iterator_t i, next;
    snd_config_for_each(i, next, part)
    {
        snd_config_t* member = snd_config_iterator_entry(i);
        const char* id = nullptr;
        if (snd_config_get_id(member, &id) < 0 || !id)
            continue;
        if (qstrcmp(id, "pcm") == 0)
            followPcmReference(root, member, depth + 1, chain);
        else
            followPcmSlaves(root, member, depth, nesting + 1, chain);
    }
}

void followPcm(snd_config_t* root, snd_config_t* pcm, int depth, PcmChain& chain)
{
    // Past this depth the walk returns, and nothing found below it is added to the chain.
    if (depth > 12)
        return;
    snd_config_t* node = nullptr;
    const char* type = nullptr;
    if (snd_config_search(pcm, "type", &node) >= 0)
        snd_config_get_string(node, &type);
    if (type && qstrcmp(type, "jack") == 0)
        chain.jack = true;
    // A card given as a number counts as missing when snd_card_load returns 0 for it; a card given
    // as an id counts as missing when no index matches it. The integer form is tried first.
    if (type && qstrcmp(type, "hw") == 0 && snd_config_search(pcm, "card", &node) >= 0) {
        long number = -1;
        const char* id = nullptr;
        if (snd_config_get_integer(node, &number) >= 0)
            chain.missingCard |= snd_card_load(static_cast<int>(number)) == 0;
        else if (snd_config_get_string(node, &id) >= 0 && id)
            chain.missingCard |= snd_card_get_index(id) < 0;
    }
    // A slave given as a name of the pcm_slave definitions.
    if (snd_config_search(pcm, "slave", &node) >= 0 && snd_config_get_type(node) != SND_CONFIG_TYPE_COMPOUND) {
        // The pcm_slave definition found by name is searched for pcm members the same way, and its
        // returned copy is deleted afterwards.
        const char* name = nullptr;
        snd_config_t* slave = nullptr;
        if (snd_config_get_string(node, &name) >= 0 && name
            && snd_config_search_definition(root, "pcm_slave", name, &slave) >= 0) {
            followPcmSlaves(root, slave, depth, 0, chain);
            snd_config_delete(slave);
        }
    }
    // A string "slave" was handled above and is skipped by followPcmSlaves, which only walks
    // compound nodes; playback and capture cover definitions that give each direction its own
    // slave.
    for (const char* part : { "slave", "slaves", "playback", "capture" }) {
        if (snd_config_search(pcm, part, &node) >= 0)
            followPcmSlaves(root, node, depth, 0, chain);
    }
}

} // namespace

// Goes through the cards in index order and, within each card, through every PCM device its
// control reports. A device is kept when the info query for subdevice 0 succeeds for its playback
// side, its capture side or both. A card whose control cannot be opened is skipped without an
// error.
QList<AlsaPcm> AlsaPcms::cards()
{
    quietAlsaOnce();
    QList<AlsaPcm> pcms;
    int card = -1;
    // snd_card_next starts from -1 and sets card to -1 after the last card, which ends the loop.
    while (snd_card_next(&card) == 0 && card >= 0) {
        // The control is opened through its own one-entry configuration, so the machine's
        // configuration and its hooks are never loaded here.
        const OwnAlsaConfig config(
            QByteArrayLiteral("ctl.veltoro_card { type hw card ") + QByteArray::number(card) + QByteArrayLiteral(" }"));
        snd_ctl_t* control = nullptr;
        if (!config.top || snd_ctl_open_lconf(&control, "veltoro_card", 0, config.top) < 0)
            continue;
        snd_ctl_card_info_t* cardInfo = nullptr;
        snd_pcm_info_t* pcmInfo = nullptr;
        snd_ctl_card_info_malloc(&cardInfo);
        snd_pcm_info_malloc(&pcmInfo);
        if (cardInfo && pcmInfo && snd_ctl_card_info(control, cardInfo) >= 0) {
            const QString cardName = alsaInfoText(snd_ctl_card_info_get_name(cardInfo));
            int device = -1;
            while (snd_ctl_pcm_next_device(control, &device) >= 0 && device >= 0) {
                AlsaPcm pcm;
                QString title;
                // Playback is asked first, so the title comes from the playback side when both
                // sides exist and from capture otherwise.
                for (snd_pcm_stream_t stream : { SND_PCM_STREAM_PLAYBACK, SND_PCM_STREAM_CAPTURE }) {
                    snd_pcm_info_set_device(pcmInfo, static_cast<unsigned>(device));
                    snd_pcm_info_set_subdevice(pcmInfo, 0);
                    snd_pcm_info_set_stream(pcmInfo, stream);
                    if (snd_ctl_pcm_info(control, pcmInfo) < 0)
                        continue;
                    (stream == SND_PCM_STREAM_PLAYBACK ? pcm.playback : pcm.capture) = true;
                    if (title.isEmpty())
                        title = alsaInfoText(snd_pcm_info_get_name(pcmInfo));
                }
                if (!pcm.playback && !pcm.capture)
                    continue;
                // Card 2, device 0, with card and device both named "USB Audio", becomes "USB
                // Audio: USB Audio (hw:2,0)", the form that AudioPortDescription::fromAlsaName
                // reads back into card 2, device 0.
                pcm.name = QStringLiteral("%1: %2 (hw:%3,%4)").arg(cardName, title).arg(card).arg(device);
                pcm.pcmName = QByteArrayLiteral("veltoro_card");
                pcm.definition = cardPcmDefinition(card, device);
                pcm.card = card;
                pcm.device = device;
                pcms << pcm;
            }
        }
        snd_pcm_info_free(pcmInfo);
        snd_ctl_card_info_free(cardInfo);
        snd_ctl_close(control);
    }
    return pcms;
}

// Refusals are checked in order (undefined, then jack, then missing card), so a chain that has
// both jack and a missing card reports jack. *why is written only on a refusal.
bool AlsaPcms::defaultUsable(QString* why)
{
    quietAlsaOnce();
    auto refuse = [why](const QString& reason) {
        if (why)
            *why = reason;
        return false;
    };
    snd_config_t* top = nullptr;
    // snd_config_update_ref loads or refreshes the machine's configuration and keeps a reference
    // to it; that reference is dropped by snd_config_unref before either of the later refusals.
    if (snd_config_update_ref(&top) < 0 || !top)
        return refuse(QStringLiteral("ALSA's configuration cannot be read"));
    snd_config_t* definition = nullptr;
    PcmChain chain;
    const bool defined = snd_config_search_definition(top, "pcm", "default", &definition) >= 0;
    if (defined) {
        followPcm(top, definition, 0, chain);
        snd_config_delete(definition);
    }
    snd_config_unref(top);
    if (!defined)
        return refuse(QStringLiteral("ALSA has no default device here"));
    if (chain.jack)
        return refuse(QStringLiteral("ALSA's default device plays through JACK"));
    if (chain.missingCard)
        return refuse(QStringLiteral("ALSA's default device is on a sound card that is not there"));
    return true;
}

// With no definition, open() looks "default" up by name in the machine's configuration; card and
// device stay -1, and both sides are claimed without any probing.
AlsaPcm AlsaPcms::systemDefault()
{
    AlsaPcm pcm;
    pcm.name = QStringLiteral("default");
    pcm.pcmName = QByteArrayLiteral("default");
    pcm.playback = true;
    pcm.capture = true;
    return pcm;
}

// Both paths open in non-blocking mode. Definition text that does not parse returns -EINVAL,
// keeping to snd_pcm_open's negative error numbers; the parsed tree lasts only for this call.
int AlsaPcms::open(const AlsaPcm& pcm, bool capture, void** opened)
{
    auto** handle = reinterpret_cast<snd_pcm_t**>(opened);
    quietAlsaOnce();
    const snd_pcm_stream_t stream = capture ? SND_PCM_STREAM_CAPTURE : SND_PCM_STREAM_PLAYBACK;
    if (pcm.definition.isEmpty())
        return snd_pcm_open(handle, pcm.pcmName.constData(), stream, SND_PCM_NONBLOCK);
    const OwnAlsaConfig config(pcm.definition);
    if (!config.top)
        return -EINVAL;
    return snd_pcm_open_lconf(handle, pcm.pcmName.constData(), stream, SND_PCM_NONBLOCK, config.top);
}

// The test is made on each call, so the answer moves from /dev to /dev/snd once that folder
// exists.
QString AlsaPcms::hotplugFolder()
{
    const QString cards = QStringLiteral("/dev/snd");
    return QFileInfo(cards).isDir() ? cards : QStringLiteral("/dev");
}
