#pragma once

#include <QString>
#include <QVariantMap>
#include <optional>

// The raw values of the platform's generated intent response codes.
enum class IntentResponseCode : int {
    unspecified = 0,
    ready = 1,
    continueInApp = 2,
    inProgress = 3,
    success = 4,
    failure = 5,
    failureRequiringAppLaunch = 6,
};

// The answer to an intent: a response code and the user activity that continues it in the
// application. Nothing in the application creates one; they exist for the platform.
class IntentResponse {
public:
    // The activity handed to the application: its type and payload.
    struct UserActivity {
        QString activityType;
        QVariantMap userInfo;
        bool operator==(const UserActivity&) const = default;
    };

    IntentResponse() = default;
    IntentResponse(IntentResponseCode code, std::optional<UserActivity> userActivity)
        : code(code)
        , userActivity(std::move(userActivity))
    {
    }
    virtual ~IntentResponse() = default;

    IntentResponseCode code = IntentResponseCode::unspecified;
    std::optional<UserActivity> userActivity;

    // 0 to 6; anything else gives none.
    static std::optional<IntentResponseCode> codeFromRawValue(int rawValue)
    {
        if (rawValue < static_cast<int>(IntentResponseCode::unspecified)
            || rawValue > static_cast<int>(IntentResponseCode::failureRequiringAppLaunch))
            return std::nullopt;
        return static_cast<IntentResponseCode>(rawValue);
    }

protected:
    IntentResponse(const IntentResponse&) = default;
    IntentResponse& operator=(const IntentResponse&) = default;
};
