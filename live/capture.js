// The node that brings the microphone's samples to the page thread: an audio worklet node that
// delivers one block per hop of the live detector as soon as the hop's last sample has arrived,
// or, where a context runs no worklet, a script-processing node that delivers blocks of 2048.
// Either way it is wired source -> node -> zero gain -> destination: some platforms run a
// processing node only when its output reaches the destination, and the zero gain keeps the
// microphone from being heard. The worklet's script travels inside the page and is loaded from a
// Blob URL, so the page's origin serves no other file.
import processorScript from 'mivo-capture-processor.js';

const PROCESSOR_NAME = 'mivo-capture';
const SCRIPT_BLOCK_SIZE = 2048;

let processorUrl = null;

// Whether `context` can capture through the worklet: it has one, and the processor's module
// loaded into it. Never fails: a module that cannot load means the script-processing node, and a
// warning unless a stop closed the context meanwhile.
export async function loadCaptureWorklet(context) {
  if (!context.audioWorklet) return false;
  processorUrl ??= URL.createObjectURL(new Blob([processorScript], { type: 'text/javascript' }));
  try {
    await context.audioWorklet.addModule(processorUrl);
    return true;
  } catch (error) {
    if (context.state !== 'closed') console.warn('The capture worklet did not load; listening through a script-processing node', error);
    return false;
  }
}

// Connects `source` to a new capture node that calls `onBlock(samples)` with every block, on the
// page thread; through the worklet when `worklet` holds, in blocks of `blockLength`. Returns the
// function that disconnects it, after which no block arrives.
export function connectCapture(context, source, { worklet, blockLength }, onBlock) {
  let node;
  let detach;
  if (worklet) {
    node = new AudioWorkletNode(context, PROCESSOR_NAME, {
      numberOfInputs: 1,
      numberOfOutputs: 1,
      outputChannelCount: [1],
      // One input channel, as the script-processing node has: the standard down-mix makes a
      // microphone of more channels mono in both.
      channelCount: 1,
      channelCountMode: 'explicit',
      channelInterpretation: 'speakers',
      processorOptions: { blockLength },
    });
    node.port.onmessage = ({ data }) => onBlock(data);
    detach = () => {
      node.port.onmessage = null;
      node.port.close();
    };
  } else {
    node = context.createScriptProcessor(SCRIPT_BLOCK_SIZE, 1, 1);
    node.onaudioprocess = (event) => onBlock(event.inputBuffer.getChannelData(0));
    detach = () => {
      node.onaudioprocess = null;
    };
  }
  source.connect(node);
  const mute = context.createGain();
  mute.gain.value = 0;
  node.connect(mute);
  mute.connect(context.destination);
  return () => {
    node.disconnect();
    detach();
  };
}
