/*
 * Moves the values of an older XML settings file into the settings store. importFile rejects any
 * file that does not decode as UTF-8, wraps the text in one root element and parses it. apply
 * looks up each section/element pair through Sections, whose helpers convert text strictly, check
 * indexes and skip anything missing, unconvertible or cut off. Each accepted value is written the
 * way its member is written elsewhere: assign, setValue or handled assignment. The older file is
 * deleted only after the store is synchronized.
 */
#include "model/SettingsLegacyImport.h"

#include "model/Instruments.h"
#include "model/MetronomeTables.h"
#include "model/MusicalKey.h"
#include "model/Notation.h"
#include "model/Settings.h"
#include "model/SettingsTextConversion.h"
#include "model/Temperaments.h"
#include "platform/ErrorReporter.h"
#include "platform/FileSetAside.h"
#include "platform/XmlReader.h"

#include <QFile>
#include <QLoggingCategory>
#include <QStringDecoder>

Q_LOGGING_CATEGORY(lcLegacySettings, "veltoro.settings.import")

using T = SettingsTable;

namespace {

const QString errorContext = QStringLiteral("settings import");

// A leading byte-order mark or XML declaration would not be well formed once the
// text is wrapped in a root element.
QString withoutDeclaration(QString text)
{
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    if (text.startsWith(QStringLiteral("<?xml"))) {
        // Removes everything through the closing "?>", i.e. end + 2 characters. For "<?xml
        // version="1.0"?><SETTINGS>", what is left starts at "<SETTINGS>". With no "?>", the text
        // is kept as it is.
        const qsizetype end = text.indexOf(QStringLiteral("?>"));
        if (end >= 0)
            text.remove(0, end + 2);
    }
    return text;
}

// Reads one value element and hands its text to the effect when it is there.
class Sections {
public:
    explicit Sections(const XmlElement& root)
        : root_(root)
    {
    }

    template <typename Effect> void text(const char* section, const char* element, Effect effect) const
    {
        // A value cut off by a fault in the file may be truncated: it is not used.
        const XmlElement* found = root_.descendant({ QString::fromLatin1(section), QString::fromLatin1(element) });
        if (found && found->complete)
            effect(found->text);
    }
    // A text that SettingsTextConversion::integer rejects calls no effect. The member then keeps
    // its current value rather than taking zero or a default.
    template <typename Effect> void integer(const char* section, const char* element, Effect effect) const
    {
        text(section, element, [&](const QString& text) {
            if (const std::optional<int> value = SettingsTextConversion::integer(text))
                effect(*value);
        });
    }
    template <typename Effect>
    void index(const char* section, const char* element, qsizetype count, Effect effect) const
    {
        // Accepts only 0...count-1; with a count of 4, the values 4 and -1 are dropped. This check
        // is what keeps each caller's allCases().at(i) inside its table.
        integer(section, element, [&](int value) {
            if (value >= 0 && value < count)
                effect(value);
        });
    }
    template <typename Effect> void real(const char* section, const char* element, Effect effect) const
    {
        text(section, element, [&](const QString& text) {
            if (const std::optional<float> value = SettingsTextConversion::real(text))
                effect(*value);
        });
    }
    template <typename Effect> void boolean(const char* section, const char* element, Effect effect) const
    {
        // Unlike the other helpers, nothing is filtered here. Any complete element yields whatever
        // SettingsTextConversion::boolean makes of its text.
        text(section, element, [&](const QString& text) { effect(SettingsTextConversion::boolean(text)); });
    }

private:
    const XmlElement& root_;
};

}

SettingsLegacyImport::SettingsLegacyImport(Settings& settings)
    : settings_(settings)
{
}

void SettingsLegacyImport::importFile(const QString& path)
{
    QFile file(path);
    if (!file.exists())
        return;
    // A file that cannot be opened is reported and left where it is, and nothing is applied.
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcLegacySettings).noquote() << file.errorString();
        ErrorReporter::recordError(errorContext, file.errorString());
        return;
    }
    const QByteArray bytes = file.readAll();
    file.close();

    // The decoder is stateless, so the whole file is decoded in one call and any invalid byte
    // sequence shows in hasError afterwards. In that case no value is applied, and the file is set
    // aside instead of deleted.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    if (decoder.hasError()) {
        const QString description = QStringLiteral("The file “%1” is not UTF-8 text.").arg(path);
        qCWarning(lcLegacySettings).noquote() << description;
        ErrorReporter::recordError(errorContext, description);
        FileSetAside::setAside(path);
        return;
    }

    // Wrapping the text in <root> lets a file with several top-level sections, such as SETTINGS,
    // TUNER and METRONOME, parse as one document.
    const XmlReader::Result parsed
        = XmlReader::parse(QStringLiteral("<root>") + withoutDeclaration(text) + QStringLiteral("</root>"));
    // A parse fault is only logged. Values parsed before the fault are still applied; elements it
    // cut off are not complete, and Sections skips them.
    if (!parsed.wellFormed)
        qCWarning(lcLegacySettings).noquote() << "older settings file is not well formed:" << parsed.error;
    if (const XmlElement* root = parsed.document.child(QStringLiteral("root")))
        apply(*root);

    // The older file is the only copy of these values until the store is on disk.
    if (!settings_.defaults.synchronize()) {
        ErrorReporter::recordError(
            errorContext, QStringLiteral("the imported settings could not be stored; “%1” is kept").arg(path));
        return;
    }
    // Reached only once the store is written, so the imported values are never lost with the file.
    // A file that cannot be deleted is reported and stays in place.
    if (!QFile::remove(path))
        ErrorReporter::recordError(errorContext, QStringLiteral("cannot delete “%1”").arg(path));
}

// Each element is independent: a missing or rejected one leaves its member unchanged. Reactive
// members set here are stored by their observers. If setupObservers has not run yet, they are
// stored when it subscribes, because each observer fires at once.
void SettingsLegacyImport::apply(const XmlElement& root)
{
    Settings& s = settings_;
    const Sections file(root);

    file.boolean("SETTINGS", "INVERTCOLORS", [&](bool value) { s.assign(T::bInvertColors, s.bInvertColors, value); });
    file.index("TUNER", "TEMPERAMENTKEY", MusicalKey::allCases().size(),
        [&](int i) { s.temperamentKey.setValue(MusicalKey::allCases().at(i)); });
    file.index("TUNER", "TEMPERAMENT", Temperaments::allCases().size(),
        [&](int i) { s.temperament.setValue(Temperaments::allCases().at(i).temperament()); });
    file.index("TUNER", "TRANSPOSITION", Instruments::allCases().size(),
        [&](int i) { s.transposition.setValue(Instruments::allCases().at(i).instrument()); });
    // The count of 4 is the waveform range 0...3. Assigning the handled member runs its handler,
    // which stores the value.
    file.index("TUNER", "INSTRUMENT", 4, [&](int i) { s.instrument = i; });
    // Ranged values pass through bounded before use, so a reference of 600 is brought into
    // 350...500.
    file.real("TUNER", "REFERENCEA", [&](float value) { s.referenceA.setValue(T::referenceA.bounded(value)); });
    file.boolean("TUNER", "INDICATORHORIZONTAL", [&](bool value) { s.bIndicatorHorizontal.setValue(value); });
    file.integer("TUNER", "TUNING_WIDTH", [&](int value) { s.tuningWidth.setValue(T::tuningWidth.bounded(value)); });
    file.real("TUNER", "VIBRATO_WIDTH", [&](float value) { s.vibratoWidth.setValue(T::vibratoWidth.bounded(value)); });
    // The tuner's history needs a usable length: the member takes the clamped value too.
    file.integer("TUNER", "TUNING_HISTORY_LENGTH", [&](int value) { s.setTuningHistoryLength(value); });
    file.index("TUNER", "TUNING_NOTATION", Notation::allCases().size(),
        [&](int i) { s.tuningNotation.setValue(Notation::allCases().at(i)); });
    // Dampening has no range of its own. assignTuningDampening sends it to the patch, whose range
    // applies there, and then stores it.
    file.integer("TUNER", "TUNING_DAMPENING", [&](int value) { s.assignTuningDampening(value); });

    file.integer("METRONOME", "TEMPO", [&](int value) { s.assign(T::tempo, s.tempo, T::tempo.bounded(value)); });
    // The metronome cannot count bars of no beats or beats of no subdivision.
    file.integer("METRONOME", "BEATSPERMEASURE", [&](int value) {
        if (value > 0)
            s.assign(T::beatsPerMeasure, s.beatsPerMeasure, T::beatsPerMeasure.bounded(value));
    });
    file.integer("METRONOME", "SUBDIVISION", [&](int value) {
        if (value > 0)
            s.assign(T::subdivision, s.subdivision, T::subdivision.bounded(value));
    });
    file.boolean("METRONOME", "FLASH", [&](bool value) { s.bMetronomeFlash.setValue(value); });
    // Click-sound positions are checked against clickSoundNames(); SettingsTable gives these
    // settings the range 0...36.
    const qsizetype clickSounds = clickSoundNames().size();
    file.index("METRONOME", "UPBEATSOUND", clickSounds, [&](int i) { s.assign(T::accentSound, s.accentSound, i); });
    file.index(
        "METRONOME", "DOWNBEATSOUND", clickSounds, [&](int i) { s.assign(T::nonAccentSound, s.nonAccentSound, i); });
    file.index("METRONOME", "FIRSTBEATSOUND", clickSounds,
        [&](int i) { s.assign(T::beat1AccentSound, s.beat1AccentSound, i); });

    file.real("AUDIO", "METRONOME_VOLUME",
        [&](float value) { s.assign(T::metronomeVolume, s.metronomeVolume, T::metronomeVolume.bounded(value)); });
    file.real("AUDIO", "GENERATOR_VOLUME",
        [&](float value) { s.assign(T::generatorVolume, s.generatorVolume, T::generatorVolume.bounded(value)); });
    // Microphone sensitivity is stored without bounding, because only the patch hears it, through
    // its own range.
    file.integer("AUDIO", "MIC_SENSITIVITY", [&](int value) { s.assign(T::micSensitivity, s.micSensitivity, value); });

    file.boolean(
        "GENERATOR", "OCTAVE_ROUNDING", [&](bool value) { s.assign(T::bOctaveRounding, s.bOctaveRounding, value); });
    file.boolean("GENERATOR", "SHOW_TONE_GENERATOR",
        [&](bool value) { s.assign(T::bShowToneGenerator, s.bShowToneGenerator, value); });
}
