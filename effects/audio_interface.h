// How buttons ask for their click sound: the sound player implements this.
#pragma once

namespace AudioInterface {
class ButtonClickAudioListener {
 public:
  virtual ~ButtonClickAudioListener() = default;
  virtual void OnButtonClicked() = 0;
};
}  // namespace AudioInterface
