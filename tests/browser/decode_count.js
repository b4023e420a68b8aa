// An init script that counts in window.decoded the page's calls of the browser's decoder: which
// way a conversion went, decoded whole or streamed from the file.
export const countDecodes = () => {
  window.decoded = 0;
  const decode = BaseAudioContext.prototype.decodeAudioData;
  BaseAudioContext.prototype.decodeAudioData = function (...args) {
    window.decoded++;
    return decode.apply(this, args);
  };
};
