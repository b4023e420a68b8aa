// Slider value labels that follow their sliders while they are dragged.

export function bindSlider(id, valueId, format) {
  const slider = document.getElementById(id);
  const label = document.getElementById(valueId);
  const update = () => {
    label.textContent = format ? format(slider.value) : slider.value;
  };
  slider.addEventListener('input', update);
  update();
}

export function bindDetectionSliders() {
  bindSlider('sensitivity', 'sensitivityValue', (value) => parseFloat(value).toFixed(2));
  bindSlider('gate', 'gateValue');
  bindSlider('transpose', 'transposeValue');
  bindSlider('midiChannel', 'midiChannelValue');
  bindSlider('fixedVelocityValue', 'fixedVelocityValueValue');
}
