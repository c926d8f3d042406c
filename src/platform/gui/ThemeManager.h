#pragma once

#include <QColor>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QVariant>
#include <functional>
#include <optional>

// The theming layer: holds the current theme (a property list of nested dictionaries),
// answers dotted key paths ("Global.textColor", "Global.CG.textColor") and keeps the
// bindings of object properties to key paths, re-applying each one on every theme change.
// Main thread only.
class ThemeManager : public QObject {
    Q_OBJECT
public:
    using Applier = std::function<void(const QVariant& value)>;
    using ColorApplier = std::function<void(const QColor& color)>;

    ThemeManager();
    static ThemeManager& shared();

    // Loads "<name>.plist" from the resources folder and makes it current. On failure the
    // current theme stays, a warning is logged and the result is false.
    bool loadTheme(const QString& name);
    bool loadThemeFile(const QString& path, const QString& name);
    // Makes an already parsed theme current: re-applies every binding, then emits themeChanged.
    void setTheme(const QVariantMap& theme, const QString& name);

    QString themeName() const { return name_; }
    bool hasTheme() const { return !theme_.isEmpty(); }

    // The entry at a dotted key path; invalid when any step is missing.
    QVariant value(const QString& keyPath) const;
    // The entry read as a colour; none when missing or not a colour text. Entries under a
    // "CG" dictionary are layer colours: separate entries, read the same way.
    std::optional<QColor> color(const QString& keyPath) const;

    // Colour texts: "#RRGGBB" or "#RRGGBBAA" (alpha last), the '#' optional.
    static std::optional<QColor> colorFromText(const QString& text);
    static QColor colorFromText(const QString& text, const QColor& fallback);

    // Binds a named property of owner to a key path: apply runs at once when the theme has
    // the entry and again after every theme change. Binding the same (owner, property) again
    // replaces the earlier binding. Bindings go away with their owner.
    void bind(QObject* owner, const QString& property, const QString& keyPath, Applier apply);
    // As bind(), but apply is called only when the entry is a colour.
    void bindColor(QObject* owner, const QString& property, const QString& keyPath, ColorApplier apply);
    // Binds a QColor Q_PROPERTY (or dynamic property) of owner by its name.
    void bindProperty(QObject* owner, const char* property, const QString& keyPath);
    void unbind(QObject* owner, const QString& property);
    // The key path a property is bound to, or an empty text.
    QString boundKeyPath(QObject* owner, const QString& property) const;
    int bindingCount() const { return int(bindings_.size()); }

signals:
    // Emitted after a theme has become current and every binding has been re-applied.
    void themeChanged(const QString& name);

private:
    struct Binding {
        QObject* owner = nullptr;
        QString property;
        QString keyPath;
        Applier apply;
        quint64 order = 0; // bindings are re-applied in the order they were made
    };
    using BindingKey = QPair<QObject*, QString>;

    void apply(const Binding& binding) const;
    void ownerDestroyed(QObject* owner);

    QVariantMap theme_;
    QString name_;
    QHash<BindingKey, Binding> bindings_;
    quint64 nextOrder_ = 0;
    QSet<QObject*> watchedOwners_;
};
