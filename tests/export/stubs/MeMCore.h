// Test stand-in for the mBot board library: the classes and signatures the exported sketches use.
#pragma once
#include <Arduino.h>
class MeDCMotor {
public:
    // Explicit, so a bare port number never turns into a motor unnoticed.
    explicit MeDCMotor(uint8_t port) : port_(port) {}
    // The cast to void marks the parameter as used, which avoids an unused-parameter warning.
    void run(int16_t speed) { (void)speed; }
    void stop() {}
private:
    uint8_t port_;
};
class MeRGBLed {
public:
    MeRGBLed(uint8_t port, uint8_t count) : port_(port), count_(count) {}
    void fillPixelsBak(uint8_t red, uint8_t green, uint8_t blue) { (void)red; (void)green; (void)blue; }
    bool setColor(uint8_t index, uint8_t red, uint8_t green, uint8_t blue) {
        (void)index; (void)red; (void)green; (void)blue;
        return true;
    }
    void show() {}
private:
    uint8_t port_, count_;
};
class MeLineFollower {
public:
    explicit MeLineFollower(uint8_t port) : port_(port) {}
    // Reads 0 whatever the port.
    uint8_t readSensors() { return 0; }
private:
    uint8_t port_;
};
class MeUltrasonicSensor {
public:
    explicit MeUltrasonicSensor(uint8_t port) : port_(port) {}
    // The default lets a sketch call this without a range; the distance is 0 either way, so a test
    // for something nearer than 10 holds.
    double distanceCm(uint16_t maxcm = 400) { (void)maxcm; return 0; }
private:
    uint8_t port_;
};
