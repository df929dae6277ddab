// "Time Settings": the date, time and time-stamp formats and the clock's
// time base.
#pragma once

#include "dialogs/FramOptGeneralSource.h"

class TOpTime : public TOptGeneral {
    Q_OBJECT
public:
    explicit TOpTime(QWidget* Owner);
    void LoadFromProfile(TUserProfile& Profile) override;
    void SaveToProfile(TUserProfile& Profile) override;

    QLineEdit* Edit11 = nullptr;  // long date
    QLineEdit* Edit12 = nullptr;  // short date
    QLineEdit* Edit13 = nullptr;  // time format
    QLineEdit* Edit1 = nullptr;   // UTC format
    QLineEdit* Edit10 = nullptr;  // time stamp
    QPushButton* Button1 = nullptr; // default time format
    QPushButton* Button2 = nullptr; // default UTC format
    QRadioButton* RadioButton3 = nullptr; // local time (UseUTC 0)
    QRadioButton* RadioButton1 = nullptr; // UTC (1)
    QRadioButton* RadioButton2 = nullptr; // Internet beats (2)
    TBoundedSpinEdit* RzNumericEdit1 = nullptr; // the beats' decimal places
    QCheckBox* CheckBox1 = nullptr;  // clock on the status bar
    QCheckBox* CheckBox10 = nullptr; // time-stamp every event
    QCheckBox* CheckBox2 = nullptr;  // custom time-stamp colour

private:
    void TimeStampRule();

    QLabel* stampLabel_ = nullptr;
};
