#pragma once

#include <QObject>
#include <QPointer>

// A delegate held weakly: when the delegate is a QObject it reads as none once that
// object is destroyed, so a view never calls into a destroyed owner.
template <typename Delegate> class WeakDelegate {
public:
    Delegate* get() const
    {
        if (isObject_ && !object_)
            return nullptr;
        return delegate_;
    }
    void set(Delegate* delegate)
    {
        delegate_ = delegate;
        QObject* object = dynamic_cast<QObject*>(delegate);
        object_ = object;
        isObject_ = object != nullptr;
    }

private:
    Delegate* delegate_ = nullptr;
    QPointer<QObject> object_;
    bool isObject_ = false;
};
